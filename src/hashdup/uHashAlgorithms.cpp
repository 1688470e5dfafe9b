/*
 * Describes the hash algorithms in one table and turns a choice of them into working hash
 * functions and result texts. A THashSet takes the chosen algorithms in result order, creates one
 * function for each through CreateHashFunction, passes every buffer to all of them and finally
 * pairs each digest with its name from the table. Some algorithms are created directly, the others
 * come from the "hashing" module when first asked for. The functions keep running state, so
 * buffers must arrive in data order and Results ends the set's use.
 */
#include "hashdup/uHashAlgorithms.h"

#include "hashdup/uHashImpl.h"
#include "platform/uModules.h"

#include <stdexcept>

namespace {

using A = THashAlgo;

// Row order differs from the numbering of THashAlgo, so rows are reached by algorithm only through
// TableIndexByAlgo. Each algorithm needs exactly one row: a missing one would be looked up as row
// 0.
const std::array<THashAlgoInfo, HashAlgoCount> Table = {{
    {A::CRC16, "CRC16", true, "CRC (16)", "CRC", "16", 4},
    {A::CRC32, "CRC32", false, "CRC (32)", "CRC", "32", 8},
    {A::Haval128, "Haval128", false, "Haval (128)", "Haval", "128", 32},
    {A::Haval160, "Haval160", false, "Haval (160)", "Haval", "160", 40},
    {A::Haval192, "Haval192", false, "Haval (192)", "Haval", "192", 48},
    {A::Haval224, "Haval224", false, "Haval (224)", "Haval", "224", 56},
    {A::Haval256, "Haval256", false, "Haval (256)", "Haval", "256", 64},
    {A::MD2, "MD2", false, "MD2 (128)", "MD", "2 - 128", 32},
    {A::MD4, "MD4", false, "MD4 (128)", "MD", "4 - 128", 32},
    {A::MD5, "MD5", true, "MD5 (128)", "MD", "5 - 128", 32},
    {A::RipeMD128, "RipeMD128", false, "Ripe MD (128)", "Ripe MD", "128", 32},
    {A::RipeMD160, "RipeMD160", false, "Ripe MD (160)", "Ripe MD", "160", 40},
    {A::RipeMD256, "RipeMD256", false, "Ripe MD (256)", "Ripe MD", "256", 64},
    {A::RipeMD320, "RipeMD320", false, "Ripe MD (320)", "Ripe MD", "320", 80},
    {A::SHA1, "SHA1", true, "SHA-1 (160)", "SHA-1", "160", 40},
    {A::SHA256, "SHA256", true, "SHA-2 (256)", "SHA-2", "256", 64},
    {A::SHA384, "SHA384", false, "SHA-2 (384)", "SHA-2", "384", 96},
    {A::SHA512, "SHA512", true, "SHA-2 (512)", "SHA-2", "512", 128},
    {A::SHA3_256, "SHA3_256", true, "SHA-3 (256)", "SHA-3", "256", 64},
    {A::SHA3_384, "SHA3_384", false, "SHA-3 (384)", "SHA-3", "384", 96},
    {A::SHA3_512, "SHA3_512", true, "SHA-3 (512)", "SHA-3", "512", 128},
    {A::Tiger, "Tiger", false, "Tiger (128)", "Tiger", "128", 48},
    {A::Panama, "Panama", false, "Panama (256)", "Panama", "256", 64},
    {A::Whirlpool, "Whirlpool", false, "Whirlpool (512)", "Whirlpool", "512", 128},
    {A::Whirlpool1, "Whirlpool1", false, "Whirlpool1 (512)", "Whirlpool", " 1 - 512", 128},
    {A::Square, "Square", false, "Square (128)", "Square", "Square", 32},
    {A::Snefru128, "Snefru128", false, "Snefru (128)", "Snefru", "128", 32},
    {A::Snefru256, "Snefru256", false, "Snefru (256)", "Snefru", "256", 64},
    {A::Sapphire, "Sapphire", false, "Sapphire (128)", "Sapphire", "128", 128},
}};

// Inverts the table once, on the first call. Panama is number 10 in THashAlgo but stands in row
// 22, so result[10] becomes 22.
const std::array<int, HashAlgoCount> &TableIndexByAlgo()
{
    static const auto index = [] {
        std::array<int, HashAlgoCount> result{};
        for (int i = 0; i < HashAlgoCount; ++i)
            result[size_t(Table[i].Algo)] = i;
        return result;
    }();
    return index;
}

} // namespace

const std::array<THashAlgoInfo, HashAlgoCount> &HashAlgoTable() { return Table; }

const THashAlgoInfo &HashAlgoInfo(THashAlgo algo) { return Table[TableIndexByAlgo()[size_t(algo)]]; }

// Compares the result name exactly, letter case included: "MD5 (128)" is found, the key "MD5" is
// not. When nothing matches, algo keeps its old value.
bool FindHashAlgoByName(const QString &name, THashAlgo &algo)
{
    for (const THashAlgoInfo &info : Table)
        if (name == QLatin1String(info.Name)) {
            algo = info.Algo;
            return true;
        }
    return false;
}

THashChoice DefaultHashChoice()
{
    THashChoice choice;
    for (const THashAlgoInfo &info : Table)
        Choose(choice, info.Algo, info.Default);
    return choice;
}

QList<THashAlgo> ChosenInTableOrder(const THashChoice &choice)
{
    QList<THashAlgo> result;
    for (const THashAlgoInfo &info : Table)
        if (IsChosen(choice, info.Algo))
            result.append(info.Algo);
    return result;
}

// Bit positions are THashAlgo numbers, so counting upwards gives result order. With SHA1 and
// Panama chosen this lists Panama first, while ChosenInTableOrder lists SHA1 first.
QList<THashAlgo> ChosenInResultOrder(const THashChoice &choice)
{
    QList<THashAlgo> result;
    for (int i = 0; i < HashAlgoCount; ++i)
        if (choice.test(size_t(i)))
            result.append(THashAlgo(i));
    return result;
}

namespace {

// Throws with the loader's error text when the module function cannot be had. The module receives
// the bare enum number, so both sides must agree on the numbering of THashAlgo. The returned
// object is owned by the caller from here on, and may be null.
std::unique_ptr<THashFunction> CreateModuleHash(THashAlgo algo)
{
    QString error;
    const auto create = ZM_MODULE_FUNCTION("hashing", ZMNewModuleHash, &error);
    if (!create)
        throw std::runtime_error(error.toStdString());
    return std::unique_ptr<THashFunction>(create(int(algo)));
}

} // namespace

// Never returns null: an algorithm that cannot be created ends in a std::runtime_error, so callers
// use the result unchecked.
std::unique_ptr<THashFunction> CreateHashFunction(THashAlgo algo)
{
    std::unique_ptr<THashFunction> function;
    switch (algo) {
    case A::CRC16: function = CreateCrc16AugCcitt(); break;
    case A::Haval128: function = CreateHaval(128, 3); break;
    case A::Haval160: function = CreateHaval(160, 3); break;
    case A::Haval192: function = CreateHaval(192, 4); break;
    case A::Haval224: function = CreateHaval(224, 4); break;
    case A::Haval256: function = CreateHaval(256, 5); break;
    case A::Whirlpool: function = CreateWhirlpoolT(); break;
    case A::Sapphire: function = CreateSapphireHash(); break;
    // An algorithm added to THashAlgo without a case of its own is requested from the module.
    default: function = CreateModuleHash(algo); break;
    }
    if (!function)
        throw std::runtime_error(std::string("The algorithm is not available: ") + HashAlgoInfo(algo).Name);
    return function;
}

// Each byte gives two digits, so leading zeros survive: the bytes 0A F0 become "0AF0".
QString HashValueText(const QByteArray &digest) { return QString::fromLatin1(digest.toHex().toUpper()); }

QString HashOfBytes(THashAlgo algo, const QByteArray &data)
{
    auto function = CreateHashFunction(algo);
    function->Update(reinterpret_cast<const quint8 *>(data.constData()), size_t(data.size()));
    return HashValueText(function->Final());
}

THashSet::THashSet(const THashChoice &choice) : FAlgos(ChosenInResultOrder(choice))
{
    // Keeps FFunctions parallel to FAlgos, which Results relies on. If one algorithm cannot be
    // created the exception leaves the constructor, and the functions already made are freed.
    for (THashAlgo algo : FAlgos)
        FFunctions.push_back(CreateHashFunction(algo));
}

THashSet::~THashSet() = default;

// The algorithms run one after another over the same buffer, which is not needed after the call as
// far as this loop is concerned.
void THashSet::Update(const quint8 *data, size_t size)
{
    for (auto &function : FFunctions)
        function->Update(data, size);
}

THashResultArray THashSet::Results()
{
    THashResultArray results;
    results.reserve(FAlgos.size());
    // Index i names the same algorithm in both lists. An empty choice gives an empty array.
    for (size_t i = 0; i < FFunctions.size(); ++i)
        results.append({QLatin1String(HashAlgoInfo(FAlgos[int(i)]).Name), HashValueText(FFunctions[i]->Final())});
    return results;
}
