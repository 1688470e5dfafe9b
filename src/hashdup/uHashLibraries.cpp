// The algorithms taken from libraries: OpenSSL 3 for MD5, SHA-1, SHA-2 and
// SHA-3, and through its legacy provider MD4 and the final Whirlpool;
// Crypto++ for MD2, RIPEMD, Panama (little-endian variant) and Tiger; librhash
// for Snefru; zlib for CRC-32.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include "hashdup/uHashImpl.h"

#include <cryptopp/md2.h>
#include <cryptopp/panama.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/tiger.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <rhash.h>
#include <zlib.h>

#include <mutex>
#include <stdexcept>

namespace {

// A library context of our own with the default and the legacy provider, so
// MD4 and Whirlpool are found without touching the process-wide configuration.
OSSL_LIB_CTX *LegacyContext()
{
    // Built once, on the first call, and kept until the process ends. The default provider is
    // named because loading any provider explicitly switches off OpenSSL's automatic default. A
    // provider that does not load shows up later as a failed fetch in FetchDigest.
    static OSSL_LIB_CTX *context = [] {
        OSSL_LIB_CTX *ctx = OSSL_LIB_CTX_new();
        if (ctx) {
            OSSL_PROVIDER_load(ctx, "default");
            OSSL_PROVIDER_load(ctx, "legacy");
        }
        return ctx;
    }();
    return context;
}

// Looks up an OpenSSL digest once per algorithm and returns a shared pointer that the caller must
// not free; null when the switch does not name the algorithm or the fetch failed. A failure is
// remembered too, since the once flag is spent either way. algo must be below HashAlgoCount, as it
// indexes the table.
const EVP_MD *FetchDigest(THashAlgo algo)
{
    struct TFetched
    {
        std::once_flag Once;
        EVP_MD *Md = nullptr;
    };
    static TFetched fetched[HashAlgoCount];
    TFetched &slot = fetched[int(algo)];
    std::call_once(slot.Once, [&] {
        const char *name = nullptr;
        bool legacy = false;
        switch (algo) {
        case THashAlgo::MD4: name = "MD4"; legacy = true; break;
        case THashAlgo::Whirlpool1: name = "WHIRLPOOL"; legacy = true; break;
        case THashAlgo::MD5: name = "MD5"; break;
        case THashAlgo::SHA1: name = "SHA1"; break;
        case THashAlgo::SHA256: name = "SHA256"; break;
        case THashAlgo::SHA384: name = "SHA384"; break;
        case THashAlgo::SHA512: name = "SHA512"; break;
        case THashAlgo::SHA3_256: name = "SHA3-256"; break;
        case THashAlgo::SHA3_384: name = "SHA3-384"; break;
        case THashAlgo::SHA3_512: name = "SHA3-512"; break;
        default: return;
        }
        // A null context means OpenSSL's default one, enough for the digests outside the legacy
        // provider.
        slot.Md = EVP_MD_fetch(legacy ? LegacyContext() : nullptr, name, nullptr);
    });
    return slot.Md;
}

class TOpenSSLHash final : public THashFunction
{
public:
    explicit TOpenSSLHash(const EVP_MD *md) : FCtx(EVP_MD_CTX_new())
    {
        // The destructor does not run when a constructor throws, so the context is freed by hand
        // first; freeing null does nothing.
        if (!FCtx || EVP_DigestInit_ex(FCtx, md, nullptr) != 1) {
            EVP_MD_CTX_free(FCtx);
            throw std::runtime_error("digest unavailable");
        }
    }
    ~TOpenSSLHash() override { EVP_MD_CTX_free(FCtx); }
    void Update(const quint8 *data, size_t size) override { EVP_DigestUpdate(FCtx, data, size); }
    QByteArray Final() override
    {
        // Sized for the largest digest; the call below reports how many bytes it wrote, 16 for MD5
        // and 64 for SHA-512.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(FCtx, digest, &size);
        return QByteArray(reinterpret_cast<const char *>(digest), int(size));
    }

private:
    EVP_MD_CTX *FCtx;
};

// Wraps a Crypto++ hash class, held by value, so it starts ready and needs no cleanup of its own.
template <class THash>
class TCryptoppHash final : public THashFunction
{
public:
    void Update(const quint8 *data, size_t size) override { FHash.Update(data, size); }
    QByteArray Final() override
    {
        QByteArray digest(int(FHash.DigestSize()), '\0');
        FHash.Final(reinterpret_cast<CryptoPP::byte *>(digest.data()));
        return digest;
    }

private:
    THash FHash;
};

class TRHash final : public THashFunction
{
public:
    explicit TRHash(unsigned id) : FId(id)
    {
        // librhash has to be initialised before its first context is made; the flag keeps this to
        // one call even when several threads create hashes.
        static std::once_flag once;
        std::call_once(once, rhash_library_init);
        FCtx = rhash_init(id);
        if (!FCtx)
            throw std::runtime_error("digest unavailable");
    }
    ~TRHash() override { rhash_free(FCtx); }
    void Update(const quint8 *data, size_t size) override { rhash_update(FCtx, data, size); }
    QByteArray Final() override
    {
        QByteArray digest(rhash_get_digest_size(FId), '\0');
        rhash_final(FCtx, reinterpret_cast<unsigned char *>(digest.data()));
        return digest;
    }

private:
    unsigned FId;
    rhash FCtx;
};

class TCrc32 final : public THashFunction
{
public:
    void Update(const quint8 *data, size_t size) override
    {
        while (size > 0) { // zlib takes at most 4 GiB at a time
            // The cap of 1 GiB makes the cast to uInt exact: 2.5 GiB goes in as 1, 1 and 0.5 GiB,
            // each call continuing from FCrc.
            const uInt chunk = uInt(std::min<size_t>(size, 1u << 30));
            FCrc = crc32_z(FCrc, data, chunk);
            data += chunk;
            size -= chunk;
        }
    }
    QByteArray Final() override
    {
        // High byte first, so the bytes read like the number: 0x12345678 gives 12 34 56 78 in hex.
        const char bytes[4] = {char(FCrc >> 24), char(FCrc >> 16), char(FCrc >> 8), char(FCrc)};
        return QByteArray(bytes, 4);
    }

private:
    // With a null buffer zlib returns the starting value of a CRC.
    uLong FCrc = crc32_z(0, nullptr, 0);
};

} // namespace

std::unique_ptr<THashFunction> CreateLibraryHash(THashAlgo algo)
{
    switch (algo) {
    case THashAlgo::CRC32: return std::make_unique<TCrc32>();
    case THashAlgo::MD2: return std::make_unique<TCryptoppHash<CryptoPP::Weak::MD2>>();
    case THashAlgo::Panama: return std::make_unique<TCryptoppHash<CryptoPP::Weak::PanamaHash<CryptoPP::LittleEndian>>>();
    case THashAlgo::RipeMD128: return std::make_unique<TCryptoppHash<CryptoPP::RIPEMD128>>();
    case THashAlgo::RipeMD160: return std::make_unique<TCryptoppHash<CryptoPP::RIPEMD160>>();
    case THashAlgo::RipeMD256: return std::make_unique<TCryptoppHash<CryptoPP::RIPEMD256>>();
    case THashAlgo::RipeMD320: return std::make_unique<TCryptoppHash<CryptoPP::RIPEMD320>>();
    case THashAlgo::Tiger: return std::make_unique<TCryptoppHash<CryptoPP::Tiger>>();
    case THashAlgo::Snefru128: return std::make_unique<TRHash>(RHASH_SNEFRU128);
    case THashAlgo::Snefru256: return std::make_unique<TRHash>(RHASH_SNEFRU256);
    default: break;
    }
    // What the switch does not name is tried with OpenSSL, and null means it has no such digest
    // here either. The constructors of TRHash and TOpenSSLHash can also throw runtime_error, so a
    // caller has to expect both.
    if (const EVP_MD *md = FetchDigest(algo))
        return std::make_unique<TOpenSSLHash>(md);
    return nullptr;
}
