#pragma once
// Passwords are kept as argon2id hash strings, never as typed.

#include <QString>

namespace qor::password {

// A new argon2id hash string of the password; empty if hashing failed (out of memory).
QString hash(const QString &plain);
// True when the stored value is a hash string made by hash().
bool isHash(const QString &stored);
// Compares a typed password with a stored value. A stored value that is not a
// hash is an old plain-text password and is compared exactly.
bool verify(const QString &plain, const QString &stored);

} // namespace qor::password
