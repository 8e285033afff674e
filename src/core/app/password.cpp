/*
 * Hashes and checks passwords in libsodium's argon2id string format, initialising the library once
 * on first use. verify also accepts a legacy plain-text value, so a caller can check an old
 * password and then store hash() of it.
 */
#include "app/password.h"

#include <sodium.h>

namespace qor::password {

namespace {
bool ready()
{
    // A function-local static runs sodium_init once even with concurrent first calls; a failed
    // init stays failed for the whole run.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

QString hash(const QString &plain)
{
    if (!ready())
        return {};
    const QByteArray pw = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    // The hash string is NUL-terminated ASCII, so Latin-1 conversion keeps it exactly, and verify
    // turns it back with toLatin1.
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool verify(const QString &plain, const QString &stored)
{
    // A legacy value is compared exactly, in letter case too; no libsodium call is made for it.
    if (!isHash(stored))
        return plain == stored;
    if (!ready())
        return false;
    const QByteArray pw = plain.toUtf8();
    const QByteArray h = stored.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

} // namespace qor::password
