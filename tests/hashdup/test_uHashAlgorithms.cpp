/*
 * Checks the hash functions against a table of known digests and then the code that picks, orders
 * and names them. Each vector runs twice, once through HashOfBytes in a single call and once
 * through CreateHashFunction, Update and Final with uneven pieces, and both results must give the
 * same text. The later tests tie the digit counts of the algorithm table to real output, and
 * compare the results of a THashSet with those of a single function.
 */
#include "hashdup/uHashAlgorithms.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using A = THashAlgo;

// The two texts differ in the digit and the final full stop, which makes them 119 and 120 bytes
// long. They lie on both sides of the length where, as they say themselves, the decision about one
// more padding block changes, so an edit to the wording would lose that case.
const char *const T119 = "This test vector intended to detect last zeroized block necessity decision error. "
                         "This block has total length 119 bytes";
const char *const T120 = "This test vector intended to detect last zeroized block necessity decision error. "
                         "This block has total length 120 bytes.";

// One known answer: the input is Text written Repeat times in a row, and Expected is its digest as
// hex digits. An algorithm may have several rows, but it needs at least one for the coverage check
// at the end of the vector test.
struct TVector
{
    A Algo;
    // Read as a zero-terminated string, so a vector cannot contain a zero byte; "" stands for the
    // empty input.
    const char *Text;
    // Must be at least 1 for the text to count. "1234567890" with 8 gives 80 bytes, and the 32
    // characters of the long Panama text with 17 give 544.
    int Repeat;
    const char *Expected; // lower case, as published
};

// Published vectors of every algorithm; "a" x 1,000,000 where it exists.
const TVector Vectors[] = {
    {A::CRC16, "", 1, "1d0f"},
    {A::CRC16, "123456789", 1, "e5cc"},
    {A::CRC16, "123456780", 1, "74e5"},
    {A::CRC16, "00000", 1, "27aa"},
    {A::CRC16, "a", 1000000, "2ae3"}, // computed bit by bit
    {A::CRC32, "", 1, "00000000"},
    {A::CRC32, "123456789", 1, "cbf43926"},
    {A::CRC32, "123456780", 1, "b2288182"},
    {A::Haval128, "", 1, "c68f39913f901f3ddf44c707357a7d70"},
    {A::Haval128, "HAVAL", 1, "dc1f3c893d17cc4edd9ae94af76a0af0"},
    {A::Haval128, "a", 1000000, "8beaa7dd5bb591c8009e429d79041813"},
    {A::Haval160, "a", 1, "4da08f514a7275dbc4cece4a347385983983a830"},
    {A::Haval160, "a", 1000000, "5ea7fa9a0236aad66a1da8f161985c6e3dae2b81"},
    {A::Haval192, "", 1, "4a8372945afa55c7dead800311272523ca19d42ea47b72da"},
    {A::Haval192, "HAVAL", 1, "0c1396d7772689c46773f3daaca4efa982adbfb2f1467eea"},
    {A::Haval224, "a", 1, "742f1dbeeaf17f74960558b44f08aa98bdc7d967e6c0ab8f799b3ac1"},
    {A::Haval224, "a", 1000000, "0d53e2e5e768707ab94070f6f9b8accd9ad831076780443a2e659fdc"},
    {A::Haval256, "", 1, "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330"},
    {A::Haval256, "HAVAL", 1, "153d2c81cd3c24249ab7cd476934287af845af37f53f51f5c7e2be99ba28443f"},
    {A::Haval256, "a", 1000000, "3f2be6dd53dc7944290e8939192bcccc8077c99b622e0c20355942dd6a4ec009"},
    {A::MD2, "", 1, "8350e5a3e24c153df2275c9f80692773"},
    {A::MD2, "message digest", 1, "ab4f496bfb2a530b219ff33031fe06b0"},
    {A::MD2, "1234567890", 8, "d5976f79d83d3a0dc9806c3c66f3efd8"},
    {A::MD4, "", 1, "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {A::MD4, "abc", 1, "a448017aaf21d8525fc10ae87aa6729d"},
    {A::MD5, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {A::MD5, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {A::Panama, "", 1, "aa0cc954d757d7ac7779ca3342334ca471abd47d5952ac91ed837ecd5b16922b"},
    {A::Panama, "The quick brown fox jumps over the lazy dog", 1,
     "5f5ca355b90ac622b0aa7e654ef5f27e9e75111415b48b8afe3add1c6b89cba1"},
    {A::Panama, "0123456789abcdeffedcba9876543210", 17, "63a7a70172f9f1896a8b636f50e7a3950a63fe7ecac9de0441d9f75b8377f664"},
    {A::RipeMD128, "abc", 1, "c14a12199c66e4ba84636b0f69144c77"},
    {A::RipeMD128, "a", 1000000, "4a7f5723f954eba1216c9d8f6320431f"},
    {A::RipeMD160, "", 1, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {A::RipeMD160, "abc", 1, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {A::RipeMD256, "", 1, "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {A::RipeMD256, "1234567890", 8, "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    {A::RipeMD320, "abc", 1, "de4c01b3054f8930a79d09ae738e92301e5a17085beffdc1b8d116713e74f82fa942d64cdbc4682d"},
    {A::RipeMD320, "a", 1000000, "bdee37f4371e20646b8b0d862dda16292ae36f40965e8c8509e63d1dbddecc503e2b63eb9245bb66"},
    {A::Sapphire, "", 1,
     "c1e0df6ce706a32fb7b25b7ac55f436ad29c9fe54b096f54a2a128bb08c9651f34606520fa7a5ad780e1d9c176234650ad6af1a70d871d7d63d09af96692775a"},
    {A::Sapphire, "abc", 1,
     "4acf17d911781571f053ce82e2f70cce5470f410b717b9a699063814b6df1f327c766773fc59830b99a4a34ea2fb8a373ac206d593d97ebc7b58324ed0b7f649"},
    {A::Sapphire, "a", 1000000,
     "f50ef11389335b5d0e6584a27114aacbcfe64f920738024ed15189596ea5abe02092f29cca42afa1ac743e069b74f0ab7a57640925491182ac1e8d3e1114e988"},
    {A::SHA1, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {A::SHA256, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {A::SHA384, "abc", 1, "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {A::SHA512, "abc", 1,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {A::SHA3_256, "abc", 1, "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
    {A::SHA3_384, "abc", 1, "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
    {A::SHA3_512, "abc", 1,
     "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4cf408d5a56592f8274eec53f0"},
    {A::Snefru128, "", 1, "8617f366566a011837f4fb4ba5bedea2"},
    {A::Snefru128, "1234567890", 8, "d9204ed80bb8430c0b9c244fe485814a"},
    {A::Snefru256, "abc", 1, "7d033205647a2af3dc8339f6cb25643c33ebc622d32979c4b612b02c4903031b"},
    {A::Square, "", 1, "417b878eaf7d8ca82414e6e4c4a95149"},
    {A::Square, "abc", 1, "931b73d1a404f6f18880068056f6fc12"},
    {A::Square, "1234567890", 8, "0c004c5b7066610e2a2dd2eecaee3186"},
    {A::Square, T119, 1, "c3ba10de37cdec5e99def41475f1df5d"},
    {A::Square, T120, 1, "058a1da3a62f3e6a8ba9135373a089ca"},
    {A::Square, "a", 1000000, "f9e07c8fe802db05c4c9015cab054ad9"},
    {A::Tiger, "", 1, "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
    {A::Tiger, "abc", 1, "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
    {A::Tiger, "a", 1000000, "6db0e2729cbead93d715c6a7d36302e9b3cee0d2bc314b41"},
    {A::Whirlpool, "", 1,
     "470f0409abaa446e49667d4ebe12a14387cedbd10dd17b8243cad550a089dc0feea7aa40f6c2aaab71c6ebd076e43c7cfca0ad32567897dcb5969861049a0f5a"},
    {A::Whirlpool, "abc", 1,
     "8afc0527dcc0a19623860ef2369d0e25de8ebe2abaa40f598afaf6b07c002ed73e4fc0fc220fd4f54f74b5d6b07aa57764c3dbdcc2cdd919d89fa8155a34b841"},
    {A::Whirlpool, "a", 1000000,
     "0ee18ba7ca7ee091dace6285661eedf819a8fa17620f72aeffe5aa62c462138b626aa09072a10fcbcfe7f7ff22db2f4d6d1f0771856c4a7924f9b0e4044d9112"},
    {A::Whirlpool1, "abc", 1,
     "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5"},
};

// Builds the whole message in memory, at most 1,000,000 bytes with the present table, so that the
// same buffer serves the single call and the pieces.
QByteArray VectorInput(const TVector &v) { return QByteArray(v.Text).repeated(v.Repeat); }

// Feeding the same bytes in different cuts must not change the digest; a function that loses or
// repeats bytes held over between two Update calls passes the first comparison and fails the
// second.
TEST(HashAlgorithms, PublishedVectorsInOneBufferAndInUnevenPieces)
{
    // Gathers the algorithms met in the table; as a set it counts one with several vectors once.
    std::set<A> covered;
    for (const TVector &v : Vectors) {
        const QByteArray data = VectorInput(v);
        // The table is in lower case while the value texts are in upper case, so the expected
        // digest is converted before comparing.
        const QString expected = QString::fromLatin1(v.Expected).toUpper();
        const char *name = HashAlgoInfo(v.Algo).Name;
        EXPECT_EQ(HashOfBytes(v.Algo, data), expected) << name << " of " << v.Text << " x" << v.Repeat;

        // Pieces of 1, 7, 64 and 8,191 bytes cross every block boundary.
        auto function = CreateHashFunction(v.Algo);
        // The odd sizes shift the start of the later pieces, so that 64 bytes do not arrive neatly
        // aligned: the first piece of 64 starts at offset 8.
        const int sizes[] = {1, 7, 64, 8191};
        qsizetype at = 0;
        // An empty input never enters the loop, so Final is then called without any Update and
        // must still give the digest of the empty message.
        for (int i = 0; at < data.size(); ++i) {
            // The last piece is cut to what is left. 80 bytes are fed as 1, 7, 64 and 8; a million
            // bytes take 121 full rounds of 8,263 and then 1, 7, 64 and 105.
            const qsizetype take = std::min<qsizetype>(sizes[i % 4], data.size() - at);
            function->Update(reinterpret_cast<const quint8 *>(data.constData() + at), size_t(take));
            at += take;
        }
        EXPECT_EQ(HashValueText(function->Final()), expected) << name << " in pieces";
        covered.insert(v.Algo);
    }
    // An algorithm added to the enumeration and its count without a vector in the table fails
    // here.
    EXPECT_EQ(int(covered.size()), HashAlgoCount);
}

// A digest has a fixed length whatever the input, so one byte is enough to measure it. The two
// fixed numbers guard the table itself: 48 hex digits are 192 bits and 128 are 512 bits.
TEST(HashAlgorithms, ValueTextsHaveTheDigitsOfTheTable)
{
    for (const THashAlgoInfo &info : HashAlgoTable())
        EXPECT_EQ(HashOfBytes(info.Algo, "x").size(), info.Digits) << info.Name;
    EXPECT_EQ(HashAlgoInfo(A::Tiger).Digits, 48);
    EXPECT_EQ(HashAlgoInfo(A::Sapphire).Digits, 128);
}

// Table order and result order are two separate sequences, and the results of a THashSet must
// follow the second one.
TEST(HashAlgorithms, DefaultsAndTheTwoOrders)
{
    THashChoice defaults = DefaultHashChoice();
    QStringList names;
    for (A algo : ChosenInResultOrder(defaults))
        names << QLatin1String(HashAlgoInfo(algo).Name);
    // Both the members of the default choice and their sequence are fixed here, so a change to
    // either has to be made in this list too.
    EXPECT_EQ(names, QStringList({"CRC (16)", "MD5 (128)", "SHA-1 (160)", "SHA-2 (256)", "SHA-2 (512)", "SHA-3 (256)",
                                  "SHA-3 (512)"}));

    // Panama is chosen first, yet table order puts RipeMD128 before it: that order does not depend
    // on the sequence of the Choose calls.
    THashChoice both;
    Choose(both, A::Panama);
    Choose(both, A::RipeMD128);
    EXPECT_EQ(ChosenInTableOrder(both), QList<A>({A::RipeMD128, A::Panama}));
    EXPECT_EQ(ChosenInResultOrder(both), QList<A>({A::Panama, A::RipeMD128}));

    THashSet set(both);
    // One Update feeds both chosen functions; the length is given as 3 so that the closing zero of
    // the literal is not hashed.
    set.Update(reinterpret_cast<const quint8 *>("abc"), 3);
    const THashResultArray results = set.Results();
    // Stops the test on a wrong count, because the lines below index both results.
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].HashName, "Panama (256)");
    EXPECT_EQ(results[0].HashValue, HashOfBytes(A::Panama, "abc"));
    EXPECT_EQ(results[1].HashName, "Ripe MD (128)");
    EXPECT_EQ(results[1].HashValue, "C14A12199C66E4BA84636B0F69144C77");

    // Has no value until a lookup succeeds, hence the ASSERT before it is compared.
    THashAlgo found;
    ASSERT_TRUE(FindHashAlgoByName("Whirlpool1 (512)", found));
    EXPECT_EQ(found, A::Whirlpool1);
    // A name that differs from a known one by a single digit must not be matched to it.
    EXPECT_FALSE(FindHashAlgoByName("Whirlpool2 (512)", found));
}

} // namespace
