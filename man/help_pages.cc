// Makes, from one help text, the program's --help text as a C++ header and its
// manual page, so that the two never disagree.
//
//   help_pages TEXT PROGRAM HEADER PAGE VERSION
//
// The text: its first line is the page's NAME line ("brontel - what it does");
// the rest is --help exactly as written. In the page, "Usage:" lines become the
// SYNOPSIS, a line of its own ending in ':' ("Exit codes:") a section, an
// indented "TERM  text" line (two blanks or more between) a tagged paragraph
// that lines indented deeper continue, any other indented line a literal line
// (an example command), and blank lines end paragraphs.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

size_t Indent(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsHeading(const std::string& line) {
  return !line.empty() && line[0] != ' ' && line.back() == ':' && line.size() < 40 &&
         line.find(' ', line.find(' ') + 1) == std::string::npos;  // one or two words
}

std::string Page(const std::string& program, const std::string& version, const std::vector<std::string>& lines) {
  std::ostringstream page;
  page << ".TH " << Upper(program) << " 1 \"\" \"bront " << version << "\" \"User Commands\"\n";
  const std::string& name = lines[0];
  page << ".SH NAME\n" << Escaped(name) << "\n";
  enum class Mode { kText, kTagged, kLiteral } mode = Mode::kText;
  auto end_literal = [&] {
    if (mode == Mode::kLiteral) page << ".fi\n.RE\n";
    mode = Mode::kText;
  };
  bool synopsis = false, described = false;
  size_t tag_indent = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("Usage: ", 0) == 0) {
      end_literal();
      if (!synopsis) page << ".SH SYNOPSIS\n";
      synopsis = true;
      page << ".B " << Escaped(line.substr(7)) << "\n.br\n";
      continue;
    }
    if (line.empty()) {
      end_literal();
      page << ".PP\n";
      continue;
    }
    if (IsHeading(line)) {
      end_literal();
      page << ".SH " << Upper(line.substr(0, line.size() - 1)) << "\n";
      described = true;
      continue;
    }
    if (!described) {
      page << ".SH DESCRIPTION\n";
      described = true;
    }
    const size_t indent = Indent(line);
    if (indent == 0) {
      if (mode == Mode::kTagged) page << ".PP\n";  // a plain line after a list starts a paragraph
      end_literal();
      page << Escaped(line) << "\n";
      continue;
    }
    const size_t gap = line.find("  ", indent);
    if (mode == Mode::kTagged && indent > tag_indent && (gap == std::string::npos || indent > tag_indent + 2)) {
      page << Escaped(line.substr(indent)) << "\n";  // the tagged paragraph goes on
      continue;
    }
    if (gap != std::string::npos) {
      end_literal();
      size_t text = gap;
      while (text < line.size() && line[text] == ' ') ++text;
      page << ".TP\n.B " << Escaped(line.substr(indent, gap - indent)) << "\n" << Escaped(line.substr(text)) << "\n";
      mode = Mode::kTagged;
      tag_indent = indent;
      continue;
    }
    if (mode != Mode::kLiteral) page << ".RS\n.nf\n";
    mode = Mode::kLiteral;
    page << Escaped(line.substr(indent)) << "\n";
  }
  end_literal();
  return page.str();
}

std::string Header(const std::string& program, const std::string& help) {
  std::string id;
  for (char c : program) id += static_cast<char>(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  if (!id.empty()) id[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[0])));
  return "// Made from man/" + program + ".txt at build time: edit that text, not this file.\n#pragma once\n\n"
         "namespace bront {\ninline constexpr const char k" + id + "Help[] = R\"help_text(" + help + ")help_text\";\n}\n";
}

bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream old;
  old << in.rdbuf();
  if (in && old.str() == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: help_pages TEXT PROGRAM HEADER PAGE VERSION\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "help_pages: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> lines;
  std::string help;
  for (std::string line; std::getline(in, line);) {
    if (!lines.empty()) help += line + "\n";
    lines.push_back(line);
  }
  if (lines.size() < 2) {
    std::fprintf(stderr, "help_pages: %s holds no help text\n", argv[1]);
    return 1;
  }
  if (!WriteIfChanged(argv[3], Header(argv[2], help)) || !WriteIfChanged(argv[4], Page(argv[2], argv[5], lines))) {
    std::fprintf(stderr, "help_pages: cannot write %s or %s\n", argv[3], argv[4]);
    return 1;
  }
  return 0;
}
