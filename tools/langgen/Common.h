// Shared pieces of langgen: reading the language files and writing C++.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace langgen {

// Stops the tool with a message naming the file and line.
[[noreturn]] void Fail(const std::string& where, int line, const std::string& message);

// A language file split into its three parts at the lines "%%": declarations,
// rules and trailing code. Lines are kept with their numbers.
struct SourceFile {
    std::string path;                         // as shown in messages and #line
    std::string text;
    size_t declarationsEnd = 0;               // offset of the first "%%" line
    size_t rulesStart = 0, rulesEnd = 0;      // offsets of the rules part
    int rulesLine = 0;
    std::string epilogue;
    int epilogueLine = 0;

    void Load(const std::string& file, const std::string& shownPath);
    int LineAt(size_t offset) const;
    // The offset of the next thing in the rules part after blanks, line ends and
    // comments.
    size_t SkipSpace(size_t at) const;
    [[noreturn]] void FailAt(size_t offset, const std::string& message) const;
};

// The declarations part: "%name args" lines, "%{ … %}" code blocks, other lines.
struct Declaration {
    int line;
    std::string keyword;                      // without the '%'; empty for other lines
    std::string rest;                         // the rest of the line, trimmed
};
void ReadDeclarations(const SourceFile& file, std::vector<Declaration>& declarations, std::string& prologue,
                      int& prologueLine);

// Reads a brace-balanced C++ block starting at text[at] == '{', honouring string and
// character literals and comments; returns the offset after the closing brace.
// `dollar`, when given, is called for every '$' outside literals and comments with
// the offset of the '$'; it appends its replacement to the output and returns the
// offset after what it replaced. The block, braces included, goes to `out`.
size_t ReadCodeBlock(const SourceFile& file, size_t at, std::string& out,
                     const std::function<size_t(size_t, std::string&)>& dollar = nullptr);

std::vector<std::string> SplitWords(const std::string& text);
bool IsIdentStart(char c);
bool IsIdentChar(char c);

// Collects the generated text and knows its line count, for #line directives.
class Output {
public:
    explicit Output(std::string path) : m_path(std::move(path)) {}
    Output& operator<<(const std::string& text);
    // Code from the language file, with #line directives around it.
    void Code(const std::string& code, int line, const std::string& sourcePath);
    template <class T>
    void Array(const char* type, const char* name, const std::vector<T>& values);
    // Writes the file unless it already holds the same text.
    void Save() const;

private:
    std::string m_path;
    std::string m_text;
    int m_lines = 0;
};

template <class T>
void Output::Array(const char* type, const char* name, const std::vector<T>& values)
{
    std::string text = std::string("const ") + type + " " + name + "[] = {";
    for (size_t i = 0; i < values.size(); ++i) {
        text += i % 16 == 0 ? "\n    " : " ";
        text += std::to_string(static_cast<long long>(values[i]));
        text += ',';
    }
    if (values.empty())
        text += "0";
    text += "\n};\n";
    *this << text;
}

} // namespace langgen
