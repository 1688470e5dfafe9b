#pragma once
// The hash tool's 29 algorithms behind one interface: a THashFunction takes
// buffers and gives its digest; THashSet feeds one buffer to every chosen
// algorithm, so each file is read once whatever is chosen.
//
// Two orders exist: the table order (check boxes, result columns) and the
// result order (a file's results, child rows, CSV columns, copy menu). THashAlgo
// is numbered in result order.
#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <bitset>
#include <memory>

enum class THashAlgo {
    CRC16, CRC32, Haval128, Haval160, Haval192, Haval224, Haval256, MD2, MD4, MD5, Panama,
    RipeMD128, RipeMD160, RipeMD256, RipeMD320, Sapphire, SHA1, SHA256, SHA384, SHA512,
    SHA3_256, SHA3_384, SHA3_512, Snefru128, Snefru256, Square, Tiger, Whirlpool, Whirlpool1,
};
inline constexpr int HashAlgoCount = 29;

struct THashAlgoInfo
{
    THashAlgo Algo;
    const char *Key;     // [HashTool] key and check-box suffix
    bool Default;        // value when the key is missing
    const char *Name;    // result name: column caption, CSV header, popup entry
    const char *Group;   // check-box group caption
    const char *Box;     // check-box caption
    int Digits;          // hexadecimal digits of the value text
};

// All 29 in table order.
const std::array<THashAlgoInfo, HashAlgoCount> &HashAlgoTable();
const THashAlgoInfo &HashAlgoInfo(THashAlgo algo);
// The algorithm with this result name; false when none has it.
bool FindHashAlgoByName(const QString &name, THashAlgo &algo);

// A chosen subset of the algorithms.
using THashChoice = std::bitset<HashAlgoCount>;
THashChoice DefaultHashChoice();
inline bool IsChosen(const THashChoice &choice, THashAlgo algo) { return choice.test(size_t(algo)); }
inline void Choose(THashChoice &choice, THashAlgo algo, bool on = true) { choice.set(size_t(algo), on); }
// The chosen algorithms in table order or in result order.
QList<THashAlgo> ChosenInTableOrder(const THashChoice &choice);
QList<THashAlgo> ChosenInResultOrder(const THashChoice &choice);

class THashFunction
{
public:
    virtual ~THashFunction() = default;
    virtual void Update(const quint8 *data, size_t size) = 0;
    // The digest bytes in natural order; a CRC gives its value big-endian, so
    // the hexadecimal text of the bytes is the zero-padded value. Call once.
    virtual QByteArray Final() = 0;
};

std::unique_ptr<THashFunction> CreateHashFunction(THashAlgo algo);

// Upper-case hexadecimal text of a digest.
QString HashValueText(const QByteArray &digest);
// Value text of a whole buffer (tests, small inputs).
QString HashOfBytes(THashAlgo algo, const QByteArray &data);

struct THashResult
{
    QString HashName;
    QString HashValue;
};
using THashResultArray = QList<THashResult>;

// The chosen algorithms of one file, fed from one buffer.
class THashSet
{
public:
    explicit THashSet(const THashChoice &choice);
    ~THashSet();
    void Update(const quint8 *data, size_t size);
    // Finishes every algorithm; the results in result order. Call once.
    THashResultArray Results();
    int Count() const { return int(FFunctions.size()); }

private:
    QList<THashAlgo> FAlgos;
    std::vector<std::unique_ptr<THashFunction>> FFunctions;
};
