/*
 * Reads a source file made of declarations, rules and an optional epilogue separated by "%%"
 * lines, and builds output text with #line directives that lead back to it. SourceFile::Load must
 * run first, because it sets the text and the offsets the other readers work with.
 * ReadDeclarations takes the part before the rules, while SkipSpace and ReadCodeBlock move through
 * the text by offset. Errors end in Fail, which stops the program, so callers need no error
 * returns. Output gathers its text in memory and touches the disk only in Save.
 */
#include "Common.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace langgen {

void Fail(const std::string& where, int line, const std::string& message)
{
    std::fprintf(stderr, "%s:%d: error: %s\n", where.c_str(), line, message.c_str());
    std::exit(1);
}

void SourceFile::Load(const std::string& file, const std::string& shownPath)
{
    path = shownPath;
    // Binary mode keeps the offsets equal to the bytes in the file. Carriage returns stay in the
    // text and are stripped where lines are compared.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        Fail(path, 0, "cannot read " + file);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();

    // Find the lines that are exactly "%%".
    std::vector<size_t> marks, after;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // Blanks are removed from the end only, so an indented "%%" is no separator.
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line == "%%") {
            marks.push_back(at);
            after.push_back(end < text.size() ? end + 1 : end);
        }
        at = end + 1;
    }
    if (marks.empty())
        Fail(path, 1, "no \"%%\" line separates the declarations from the rules");
    rulesStart = after[0];
    rulesLine = LineAt(rulesStart);
    rulesEnd = marks.size() > 1 ? marks[1] : text.size();
    if (marks.size() > 1) {
        // The epilogue is copied and its line counted before the text is cut below. Further "%%"
        // lines stay part of it.
        epilogue = text.substr(after[1]);
        epilogueLine = LineAt(after[1]);
    }
    text.resize(rulesEnd); // nothing reads past the rules
    declarationsEnd = marks[0];
}

int SourceFile::LineAt(size_t offset) const
{
    // The line is one more than the number of newlines before the offset. An offset past the end
    // gives the last line.
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

size_t SourceFile::SkipSpace(size_t at) const
{
    // Blanks and comments can follow each other in any number, so the loop repeats until it stands
    // on neither. The result may be rulesEnd, which callers have to expect.
    for (;;) {
        while (at < rulesEnd && isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
            at = at == std::string::npos ? rulesEnd : at;
        } else if (text.compare(at, 2, "/*") == 0) {
            size_t end = text.find("*/", at);
            if (end == std::string::npos)
                FailAt(at, "unterminated comment");
            at = end + 2;
        } else {
            return at;
        }
    }
}

void SourceFile::FailAt(size_t offset, const std::string& message) const { Fail(path, LineAt(offset), message); }

static std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

void ReadDeclarations(const SourceFile& file, std::vector<Declaration>& declarations, std::string& prologue,
                      int& prologueLine)
{
    // The declarations start at the beginning of the file, so counting lines from 1 gives the
    // file's own line numbers.
    std::istringstream in(file.text.substr(0, file.declarationsEnd));
    std::string line;
    int number = 0;
    bool inCode = false;
    while (std::getline(in, line)) {
        ++number;
        std::string trimmed = Trim(line);
        if (inCode) {
            // Lines of the code block are kept untrimmed, with their indentation. Only the check
            // for the closing mark uses the trimmed text.
            if (trimmed.rfind("%}", 0) == 0)
                inCode = false;
            else
                prologue += line + "\n";
            continue;
        }
        if (trimmed.rfind("%{", 0) == 0) {
            if (!prologue.empty())
                Fail(file.path, number, "only one %{ ... %} block is allowed");
            inCode = true;
            // The code begins on the line after the opening mark.
            prologueLine = number + 1;
            continue;
        }
        if (trimmed.empty() || trimmed.rfind("//", 0) == 0)
            continue;
        if (trimmed.rfind("/*", 0) == 0) {
            if (trimmed.find("*/") == std::string::npos)
                Fail(file.path, number, "a comment in the declarations must end on its line");
            continue;
        }
        // A line that does not start with % keeps an empty keyword and its whole text in rest. For
        // "%some-word  A B" the keyword is "some-word" and the rest "A B".
        Declaration d{number, {}, trimmed};
        if (trimmed[0] == '%') {
            size_t end = 1;
            while (end < trimmed.size() && (IsIdentChar(trimmed[end]) || trimmed[end] == '-'))
                ++end;
            d.keyword = trimmed.substr(1, end - 1);
            d.rest = Trim(trimmed.substr(end));
        }
        declarations.push_back(d);
    }
    if (inCode)
        Fail(file.path, number, "%{ without %}");
}

// Copies text up to the brace that closes the first one opened and returns the offset after it.
// Literals and comments are copied whole, so the brace in '}' does not count and a $ in them is
// not replaced. The callback gets the offset of each other $, appends its replacement and returns
// where to continue, which must lie further on or the loop would not end.
size_t ReadCodeBlock(const SourceFile& file, size_t at, std::string& out,
                     const std::function<size_t(size_t, std::string&)>& dollar)
{
    const std::string& t = file.text;
    size_t start = at;
    int depth = 0;
    while (at < t.size()) {
        char c = t[at];
        if (c == '"' || c == '\'') {
            size_t end = at + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // literal. The step can pass the end of the text, hence the >= below.
            while (end < t.size() && t[end] != c && t[end] != '\n')
                end += t[end] == '\\' ? 2 : 1;
            if (end >= t.size() || t[end] != c)
                file.FailAt(at, "unterminated literal in code");
            out.append(t, at, end + 1 - at);
            at = end + 1;
        } else if (c == '/' && at + 1 < t.size() && t[at + 1] == '/') {
            size_t end = t.find('\n', at);
            end = end == std::string::npos ? t.size() : end;
            out.append(t, at, end - at);
            at = end;
        } else if (c == '/' && at + 1 < t.size() && t[at + 1] == '*') {
            size_t end = t.find("*/", at + 2);
            if (end == std::string::npos)
                file.FailAt(at, "unterminated comment in code");
            out.append(t, at, end + 2 - at);
            at = end + 2;
        } else if (c == '$' && dollar) {
            at = dollar(at, out);
        } else {
            out += c;
            ++at;
            if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0)
                return at;
        }
    }
    // The error points to where the block starts, as the end of the text would not help to find
    // it.
    file.FailAt(start, "code block without its closing brace");
}

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The explicit ranges keep the result independent of the locale.
bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

Output& Output::operator<<(const std::string& text)
{
    // Text and line count must change together, because Code derives its line numbers from the
    // count.
    m_text += text;
    for (char c : text)
        m_lines += c == '\n';
    return *this;
}

void Output::Code(const std::string& code, int line, const std::string& sourcePath)
{
    *this << "#line " + std::to_string(line) + " \"" + sourcePath + "\"\n" + code;
    // A directive has to begin on a line of its own, so code without a final newline gets one.
    if (code.empty() || code.back() != '\n')
        *this << "\n";
    std::string name = m_path.substr(m_path.rfind('/') + 1);
    *this << "#line " + std::to_string(m_lines + 2) + " \"" + name + "\"\n";
}

void Output::Save() const
{
    {
        // An unchanged file is not written, so its time stamp stays and a build does not redo what
        // depends on it. The inner scope closes the file before it is opened for writing.
        std::ifstream in(m_path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == m_text)
                return;
        }
    }
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out << m_text;
    if (!out)
        Fail(m_path, 0, "cannot write the file");
}

} // namespace langgen
