// Renders the application's SVG icon to the PNG sizes a desktop's icon theme looks for:
//   tonemoor-icon-renderer ICON.svg OUTPUT-FOLDER SIZE...
// writes OUTPUT-FOLDER/<size>x<size>/apps/<icon name>.png for each size.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: tonemoor-icon-renderer ICON.svg OUTPUT-FOLDER SIZE...\n");
        return 2;
    }
    // No window is shown: the offscreen platform is enough to paint into images.
    int qtArgc = 3;
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    char* qtArgv[] = {argv[0], platformOption, platformName, nullptr};
    QGuiApplication application(qtArgc, qtArgv);

    const std::filesystem::path icon = argv[1];
    QSvgRenderer renderer(QString::fromStdString(icon.string()));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "tonemoor-icon-renderer: %s is not an SVG picture\n", argv[1]);
        return 1;
    }
    for (int index = 3; index < argc; ++index) {
        const int size = std::stoi(argv[index]);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const auto folder = std::filesystem::path(argv[2]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(folder);
        const auto file = folder / (icon.stem().string() + ".png");
        if (!image.save(QString::fromStdString(file.string()))) {
            std::fprintf(stderr, "tonemoor-icon-renderer: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
