#include "app/shell/Startup.h"

int main(int argc, char** argv) {
    return tonemoor::runApplication(argc, argv, nullptr);
}
