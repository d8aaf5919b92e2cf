#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <string>
#include <vector>

// Path, date, string, code-page and listing helpers carried by tollen_desk,
// pakrenew and update alike. Strings are 8-bit; "local" means the program's
// 8-bit code page, GBK. Results never depend on a fixed-size buffer.

// Paths
std::string exePath();
std::string exeDir();
void toSlashes(char* text);
int copyFile(const char* source, const char* destination);
bool listFiles(std::vector<std::string>& names, const char* folder, const char* patterns,
               const char* extension);
bool wildcardMatch(const char* wildcard, const char* pattern, const std::string& name);

// Dates (local time, strftime formats)
std::string formatNow(const char* format = nullptr);
std::string formatTime(std::time_t when, const char* format = nullptr);
std::string formatFromNow(int seconds, const char* format = nullptr);
std::string formatDateOffset(int seconds, const char* date = nullptr, const char* format = nullptr);
bool parseDate(std::tm& out, const char* text);
bool daysBetween(double& result, const char* date1, const char* date2);
bool secondsBetween(double& result, const char* date1, const char* time1, const char* date2,
                    const char* time2);

// Strings
std::string toUpper(const std::string& text);
std::string toLower(const std::string& text);
bool split(const char* text, const char* delimiters, std::vector<std::string>& pieces);
char* normalizeSpaces(char* text);
int trimChars(const char* source, std::string& destination, const char* set);
bool isSignedDigits(const std::string& text);
std::string& trim(std::string& text);
std::string trimmed(const std::string& text);
void replaceAll(std::string& text, const std::string& what, const std::string& by);
std::string spaces(unsigned from, unsigned to);
std::string md5Hex(const std::string& data);

// Code pages. Wide strings use the platform's wchar_t encoding.
std::wstring localToWide(const std::string& text);
std::string wideToLocal(const std::wstring& text);
std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);
std::string localToUtf8(const char* text);
std::string utf8ToLocal(const char* text);

// The edge between QString and GBK bytes (the wire and the files kept in GBK;
// logs and console lines are UTF-8).
QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
