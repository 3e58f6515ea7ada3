/*
 * Shows the records of one or more files as text or JSON on out and names problems on err. For
 * each path PlanFile settles the layout and the range of records without reading the contents;
 * then FileDumper writes a heading, reads and decodes the range one record at a time, and reports
 * the problems last, since reading can add more. The JSON is written in pieces rather than built
 * whole, so heading, records and closing text must come in that order. One file's problem does not
 * stop the next, but it changes the exit code.
 */
#include "tools/file_dump.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tools/dump_tables.h"
#include "tools/field_value.h"

namespace bront {

namespace {

namespace fs = std::filesystem;
using json = DumpJson;

constexpr int kLabelWidth = 22;

// JSON text that never throws: bytes that are not UTF-8 (host paths) are replaced.
std::string JsonDump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A host path for a terminal: control bytes escaped, everything else as given.
std::string ShownPath(std::string_view path) {
  // TerminalText would turn bytes from 128 up into CP437 glyphs, which suits text from the dumped
  // files but would garble a UTF-8 path.
  std::string text;
  for (char c : path) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[b >> 4];
      text += kHex[b & 15];
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string KnownTypes() {
  std::string text;
  for (const RecordLayout& layout : AllLayouts()) {
    if (!text.empty()) text += ", ";
    text += layout.type;
  }
  return text;
}

bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::string HexLine(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

// What is known about one file before its records are read.
struct FilePlan {
  std::string path;
  // Null means that the file cannot be shown: Dump then reads no records.
  const RecordLayout* layout = nullptr;
  uint64_t size = 0;
  int64_t record_count = 0;
  int64_t first = 0;  // records first .. last are shown
  // With first = 0 this is an empty range, so a plan that stops early shows nothing.
  int64_t last = -1;
  // Any entry makes Dump return false, even where records are still shown.
  std::vector<std::string> problems;
};

FilePlan PlanFile(const std::string& path, const DumpOptions& options) {
  FilePlan plan;
  plan.path = path;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    plan.problems.push_back("cannot read it: " + (ec ? ec.message() : std::string("no such file")));
    return plan;
  }
  if (!fs::is_regular_file(status)) {
    plan.problems.push_back("not a regular file");
    return plan;
  }
  // A type given with --as wins over the file's name. Without one, only the last part of the path
  // is looked up.
  plan.layout = options.as_type.empty() ? LayoutForFileName(fs::path(path).filename().string())
                                        : LayoutForType(options.as_type);
  if (plan.layout == nullptr) {
    plan.problems.push_back("unknown kind of file; name its kind with --as (" + KnownTypes() + ")");
    return plan;
  }
  plan.size = fs::file_size(path, ec);
  if (ec) {
    plan.problems.push_back("cannot read it: " + ec.message());
    // Back to null so that Dump does not go on with a size that could not be read.
    plan.layout = nullptr;
    return plan;
  }
  const uint64_t record_size = plan.layout->record_size;
  const std::string size_text = std::to_string(plan.size) + " bytes";
  // Whole records only: 130 bytes of 64-byte records count as 2, and the 2 bytes left over are
  // reported below. An empty file of a many-record kind has count 0 and no problem.
  plan.record_count = static_cast<int64_t>(plan.size / record_size);
  if (plan.layout->single_record) {
    if (plan.size < record_size) {
      plan.problems.push_back(size_text + ", shorter than its one record of " + std::to_string(record_size) +
                              " bytes: damaged, or not a " + std::string(plan.layout->type));
    } else if (plan.size > record_size) {
      plan.problems.push_back(size_text + ": the " + std::to_string(plan.size - record_size) +
                              " bytes after its one record are not shown");
    }
    // A file too short already has count 0; this brings a longer one, say three records' worth,
    // down to 1.
    plan.record_count = std::min<int64_t>(plan.record_count, 1);
  } else if (plan.size % record_size != 0) {
    plan.problems.push_back(size_text + " is not a whole number of " + std::to_string(record_size) +
                            "-byte records: the last " + std::to_string(plan.size % record_size) +
                            " bytes are not shown");
  }
  if (options.record) {
    // Records count from 0, header included. A number out of range, negative ones too, leaves
    // first and last at 0 and -1, so the problem is reported and no record is shown.
    if (*options.record >= 0 && *options.record < plan.record_count) {
      plan.first = plan.last = *options.record;
    } else {
      plan.problems.push_back("has no record " + std::to_string(*options.record) +
                              (plan.record_count > 0 ? " (records 0 to " + std::to_string(plan.record_count - 1) + ")"
                                                     : std::string(" (no whole records)")));
    }
  } else {
    plan.first = 0;
    plan.last = plan.record_count - 1;
  }
  return plan;
}

// One record decoded: its fields as JSON and as text lines, and its notes.
struct DecodedRecord {
  json fields = json::object();
  std::vector<TextLine> lines;
  std::vector<std::string> notes;
};

DecodedRecord DecodeRecord(std::span<const uint8_t> bytes, const RecordLayout& layout, const DecodeSettings& settings) {
  DecodedRecord record;
  for (const DumpField& field : layout.fields) {
    DecodedField decoded = DecodeField(bytes, field, settings);
    // A field that did not fit stays in the object as null, so records of one kind have the same
    // keys.
    record.fields[std::string(field.name)] = std::move(decoded.json);
    for (TextLine& line : decoded.lines) record.lines.push_back(std::move(line));
    for (std::string& note : decoded.notes) record.notes.push_back(std::move(note));
  }
  return record;
}

class FileDumper {
 public:
  FileDumper(const DumpOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {
    settings_.show_passwords = options.show_passwords;
  }

  // Shows one file; false when anything was wrong with it.
  bool Dump(const std::string& path, bool first_file) {
    FilePlan plan = PlanFile(path, options_);
    // The comma goes before each file but the first. It can be written at once because in JSON a
    // file that cannot be shown still gets an object.
    if (options_.json && !first_file) out_ << ",\n";
    if (options_.json) BeginJson(plan);
    else if (plan.layout != nullptr) BeginText(plan);

    int64_t damaged_records = 0;
    if (plan.layout != nullptr && plan.first <= plan.last) {
      damaged_records = ShowRecords(plan);
    }
    if (damaged_records > 0) {
      plan.problems.push_back(std::to_string(damaged_records) + (damaged_records == 1 ? " record shows" : " records show") +
                              " damage (see its notes)");
    }
    for (const std::string& problem : plan.problems) err_ << "brontdump: " << ShownPath(path) << ": " << problem << "\n";
    // Closes the records array and the object that BeginJson left open, for files that could not
    // be shown as well.
    if (options_.json) out_ << "],\"problems\":" << JsonDump(plan.problems) << "}";
    return plan.problems.empty();
  }

 private:
  void BeginJson(const FilePlan& plan) {
    json head = {{"file", plan.path}};
    if (plan.layout != nullptr) {
      head["type"] = std::string(plan.layout->type);
      head["description"] = std::string(plan.layout->description);
      head["record_size"] = plan.layout->record_size;
      head["size"] = plan.size;
      head["record_count"] = plan.record_count;
    } else {
      head["type"] = nullptr;
    }
    std::string text = JsonDump(head);
    // For a file that cannot be shown, {"file":"a","type":null} loses its last character and goes
    // on with ,"records":[.
    text.pop_back();  // the closing brace: the records follow
    out_ << text << ",\"records\":[";
  }

  void BeginText(const FilePlan& plan) {
    out_ << "== " << ShownPath(plan.path) << ": " << plan.layout->type << ", " << plan.layout->description << ", "
         << plan.record_count << (plan.record_count == 1 ? " record" : " records") << " of "
         << plan.layout->record_size << " bytes\n";
  }

  // Returns the number of records with notes.
  int64_t ShowRecords(FilePlan& plan) {
    const RecordLayout& layout = *plan.layout;
    std::ifstream in(plan.path, std::ios::binary);
    if (!in) {
      plan.problems.push_back("cannot open it for reading");
      return 0;
    }
    // Record 3 of 64 bytes starts at byte 192. The reads then follow on from there, so no other
    // seek is needed.
    in.seekg(static_cast<std::streamoff>(plan.first * static_cast<int64_t>(layout.record_size)));
    std::vector<uint8_t> bytes(layout.record_size);
    int64_t damaged = 0;
    for (int64_t n = plan.first; n <= plan.last; ++n) {
      // The file was measured earlier and may have shrunk since. A short read ends the loop before
      // the comma is written, which keeps the JSON well formed; records already shown stay.
      if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        plan.problems.push_back("read error at record " + std::to_string(n));
        break;
      }
      if (options_.json && n > plan.first) out_ << ",";
      // The header is not decoded with the entry fields, so it does not count as damaged. With a
      // range that starts later it is not read at all.
      if (layout.header_record && n == 0) {
        ShowHeader(bytes);
        continue;
      }
      DecodedRecord record = DecodeRecord(bytes, layout, settings_);
      if (!record.notes.empty()) ++damaged;
      if (options_.json) {
        json shown = {{"record", n}, {"fields", std::move(record.fields)}};
        if (!record.notes.empty()) shown["notes"] = record.notes;
        out_ << "\n" << JsonDump(shown);
      } else {
        ShowText(n, bytes, record);
      }
    }
    if (options_.json) out_ << "\n";
    return damaged;
  }

  void ShowHeader(std::span<const uint8_t> bytes) {
    if (options_.json) {
      out_ << "\n" << JsonDump(json{{"record", 0}, {"header", HexLine(bytes)}});
      return;
    }
    out_ << "-- record 0: the list's header, not a file";
    if (AllZero(bytes)) {
      out_ << " (all zero)\n";
      return;
    }
    out_ << "\n";
    // The last row may be shorter: 40 bytes give rows of 16, 16 and 8.
    for (size_t at = 0; at < bytes.size(); at += 16)
      out_ << "   " << HexLine(bytes.subspan(at, std::min<size_t>(16, bytes.size() - at))) << "\n";
  }

  void ShowText(int64_t n, std::span<const uint8_t> bytes, const DecodedRecord& record) {
    // One line stands for the whole record, without its fields. In JSON an all-zero record keeps
    // its fields.
    if (AllZero(bytes)) {
      out_ << "-- record " << n << ": all " << bytes.size() << " bytes zero (not in use)\n";
      return;
    }
    out_ << "-- record " << n << "\n";
    for (const TextLine& line : record.lines) {
      std::string label = line.label;
      // Pads but does not cut: "LevelTime[248..255]" has 19 characters and gets three spaces,
      // while a label over 22 pushes its value to the right.
      if (label.size() < kLabelWidth) label.resize(kLabelWidth, ' ');
      out_ << "   " << label << " " << line.value << "\n";
    }
    for (const std::string& note : record.notes) out_ << "   ! " << TerminalText(note) << "\n";
  }

  const DumpOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  DecodeSettings settings_;
};

}  // namespace

int DumpFiles(const std::vector<std::string>& host_paths, const DumpOptions& options, std::ostream& out,
              std::ostream& err) {
  FileDumper dumper(options, out, err);
  // Several files make a JSON array, one file a bare object, so a script has to expect both.
  const bool several = host_paths.size() > 1;
  if (options.json && several) out << "[\n";
  bool all_well = true;
  for (size_t i = 0; i < host_paths.size(); ++i) {
    if (!options.json && i > 0) out << "\n";
    // Dump is called whatever all_well holds, so later files are shown even after one has failed.
    if (!dumper.Dump(host_paths[i], i == 0)) all_well = false;
  }
  if (options.json) out << (several ? "\n]\n" : "\n");
  out.flush();
  return all_well ? 0 : kDumpProblemExitCode;
}

}  // namespace bront
