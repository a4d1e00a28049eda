/*
 * Runs the application with a store opener that outlives it on main's stack.
 */
#include "app/shell/SqliteStoreOpener.h"
#include "app/shell/Startup.h"

int main(int argc, char** argv) {
    tonemoor::SqliteStoreOpener stores;
    return tonemoor::runApplication(argc, argv, &stores);
}
