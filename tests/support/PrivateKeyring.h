#pragma once

// Runs this test program again inside a D-Bus session of its own with its
// own unlocked gnome-keyring (own data and runtime folders), so the test may
// lock the collection or overwrite any item without touching the tests that
// run beside it. Call it first in main(): in the re-run it returns at once;
// otherwise it waits for the re-run and exits with its status.
//     int main(int argc, char **argv)
//     {
//         runInPrivateKeyring(argc, argv);
//         QCoreApplication app(argc, argv);
//         ...
void runInPrivateKeyring(int argc, char **argv);
