#pragma once
// Version information of a program file. Linux programs carry no version
// block; the version of our own executable comes from the build, every other
// file answers empty fields.
#include <QString>

class TCEVersionInfo
{
public:
    explicit TCEVersionInfo(const QString &FileName);

    // Fills the fields from a file; fields not known stay empty.
    void GetInfo(const QString &FName);

    QString CompanyName, FileDescription, FileVersion, Internalname, LegalCopyright, LegalTradeMarks,
        OriginalFilename, ProductName, ProductVersion, Comments, MajorVersion, MinorVersion, Release, Build,
        PrivateBuild, SpecialBuild;

    // Splits FileVersion at "." (or "," when it has no "."): major, minor,
    // release, build; with fewer separators the last part takes the rest.
    void SplitFileVersion();

private:
    TCEVersionInfo() = default;
};
