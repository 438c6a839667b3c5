#pragma once

#include <optional>

namespace aktenhort::storage::faults {

// Failures on purpose, for tests. Part of every build, off until a test
// turns it on. While on, the storage layer counts its operations (each read,
// write and removal in the preference database, each keyring job, each step
// of writing a file: create, write, sync, rename) and makes the chosen one
// fail the way a real failure of its kind would, through the same handling.

enum class Fault {
    IoError,  // the disk or the keyring refuses
    DiskFull, // no space left (a keyring job then fails as unreachable)
};

// Counting starts again at 0; the n-th operation from now on (1: the next)
// fails with fault. n = 0 only counts.
void failOperation(int n, Fault fault = Fault::IoError);
// While full, every operation that writes to the disk fails as on a full
// disk; reads and the keyring (a service of its own) still work. Counts like
// failOperation(0) until reset().
void setDiskFull(bool full);
// Everything off, the count at 0.
void reset();
// Operations counted since the last failOperation or setDiskFull.
int operationCount();
// Whether the operation chosen by failOperation has failed yet.
bool fired();

// For the storage layer, at the start of each operation (any thread): the
// fault this operation is to fail with, if any.
enum class Access { Read, Write, Keyring };
std::optional<Fault> enter(Access access);

} // namespace aktenhort::storage::faults
