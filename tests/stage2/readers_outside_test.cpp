// readers_outside_test.cpp - tables written by our services, read back by outside
// dBASE readers (GDAL's ogrinfo, python3-dbfread, dbview): each must see the
// record count, column names, widths and values that we wrote.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <regex>
#include <sstream>

#include "stage2/import.h"
#include "support/table_support.h"
#include "support/test_support.h"

namespace {

using stage2::Slot;
using stage2::Tables;
using table_test::FakeFailures;
using testing_support::run;
using testing_support::TempDir;

struct Field {
  std::string name;
  char type;  // 'C' or 'N'
  int width;
  bool operator==(const Field&) const = default;
};

// What a reader saw: values with leading and trailing blanks removed.
struct Seen {
  std::size_t n_records = 0;
  std::vector<Field> fields;
  std::vector<std::vector<std::string>> rows;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  os << s.n_records << " records;";
  for (const Field& f : s.fields) os << " " << f.name << " " << f.type << " " << f.width << ";";
  for (const auto& r : s.rows) {
    os << "\n ";
    for (const std::string& v : r) os << "[" << v << "]";
  }
  return os;
}

std::string trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

constexpr const char* kDbfreadScript = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], raw=True, char_decode_errors='strict')
print('N', len(t))
for f in t.fields:
    print('F', f.name, f.type, f.length)
for r in t:
    print('R' + ''.join('|' + v.decode('latin-1').strip(' ') for v in r.values()))
)";

Seen read_with_dbfread(const std::string& path) {
  const auto r = run("/usr/bin/python3", "python3", {"-c", kDbfreadScript, path});
  EXPECT_EQ(r.status, 0) << r.err;
  Seen seen;
  for (const std::string& line : lines_of(r.out)) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "N") {
      in >> seen.n_records;
    } else if (tag == "F") {
      Field f;
      in >> f.name >> f.type >> f.width;
      seen.fields.push_back(f);
    } else if (line.rfind("R|", 0) == 0) {
      std::vector<std::string> values;
      std::istringstream vs(line.substr(2));
      for (std::string v; std::getline(vs, v, '|');) values.push_back(v);
      if (line.back() == '|') values.push_back("");
      seen.rows.push_back(values);
    }
  }
  return seen;
}

Seen read_with_ogrinfo(const std::string& path) {
  const auto r = run("/usr/bin/ogrinfo", "ogrinfo", {"-ro", "-al", path});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::regex count(R"(^Feature Count: (\d+)$)");
  const std::regex field(R"(^(\w+): (\w+) \((\d+)\.\d+\)$)");
  const std::regex value(R"(^  (\w+) \((\w+)\) = (.*)$)");
  Seen seen;
  std::smatch m;
  for (const std::string& line : lines_of(r.out)) {
    if (std::regex_match(line, m, count)) {
      seen.n_records = std::stoul(m[1]);
    } else if (std::regex_match(line, m, field) && m[1] != "Geometry") {
      seen.fields.push_back({m[1], m[2] == "String" ? 'C' : 'N', std::stoi(m[3])});
    } else if (line.rfind("OGRFeature(", 0) == 0) {
      seen.rows.emplace_back();
    } else if (std::regex_match(line, m, value) && !seen.rows.empty()) {
      seen.rows.back().push_back(trim(m[3]));
    }
  }
  return seen;
}

Seen read_with_dbview(const std::string& path) {
  const auto info = run("/usr/bin/dbview", "dbview", {"-e", "-i", "-o", "-r", path});
  EXPECT_EQ(info.status, 0) << info.err;
  const std::regex count(R"(^Number of recs: (\d+)$)");
  const std::regex field(R"(^(\S+)\s*\t\s*(\w)\t\s*(\d+)\t\s*\d+$)");
  Seen seen;
  std::smatch m;
  for (const std::string& line : lines_of(info.out)) {
    if (std::regex_match(line, m, count)) {
      seen.n_records = std::stoul(m[1]);
    } else if (std::regex_match(line, m, field)) {
      seen.fields.push_back({m[1], m[2].str()[0], std::stoi(m[3])});
    }
  }
  const auto rows = run("/usr/bin/dbview", "dbview", {"-b", "-t", "-r", "-d", "|", path});
  EXPECT_EQ(rows.status, 0) << rows.err;
  for (const std::string& line : lines_of(rows.out)) {
    if (line.empty()) continue;
    std::vector<std::string> values;
    std::istringstream vs(line);
    for (std::string v; std::getline(vs, v, '|');) values.push_back(trim(v));
    seen.rows.push_back(values);
  }
  return seen;
}

void expect_all_readers_see(const std::string& path, const Seen& expected) {
  EXPECT_EQ(read_with_dbfread(path), expected) << "python3-dbfread, " << path;
  EXPECT_EQ(read_with_ogrinfo(path), expected) << "ogrinfo, " << path;
  EXPECT_EQ(read_with_dbview(path), expected) << "dbview, " << path;
}

std::vector<Field> help_fields() {
  std::vector<Field> fields;
  for (const auto& c : table_test::kHelpColumns) {
    std::string name(c.name);
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    fields.push_back({name, 'N', static_cast<int>(c.width)});
  }
  return fields;
}

class OutsideReaders : public table_test::TablesTest {};

TEST_F(OutsideReaders, SeeTheStructureTableAsWritten) {
  table_test::write_structure_table(tables_, dir_.path() + "\\temporar");
  Seen expected;
  expected.n_records = 10;
  expected.fields = {{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 3}, {"FIELD_DEC", 'N', 3}};
  for (const auto& c : table_test::kHelpColumns) {
    expected.rows.push_back({std::string(c.name), "N", std::to_string(c.width), "0"});
  }
  expect_all_readers_see(dir_.at("temporar.DBF"), expected);
}

TEST_F(OutsideReaders, SeeAnImportedHelpTableAsWritten) {
  table_test::build_help_table(tables_, dir_.path());
  dir_.write("SHOP.hl2",
             "1,2,3,5,10,8,39,0,31,17\r\n"
             "1,2,4,12,20,14,59,31,10,10\r\n"
             "-1,9999,999,24,79,0,1,9999999,32767,999\r\n");
  table_test::import_index_file(tables_, dir_.path() + "\\SHOP.hl2");
  ASSERT_TRUE(tables_.close_all());
  Seen expected;
  expected.n_records = 3;
  expected.fields = help_fields();
  expected.rows = {
      {"1", "2", "3", "5", "10", "8", "39", "0", "31", "17"},
      {"1", "2", "4", "12", "20", "14", "59", "31", "10", "10"},
      {"-1", "9999", "999", "24", "79", "0", "1", "9999999", "32767", "999"},
  };
  expect_all_readers_see(dir_.at("helptext.dbf"), expected);
}

struct Ymd {
  int year, month, day;
  bool operator==(const Ymd&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ymd& d) { return os << d.year << "-" << d.month << "-" << d.day; }

Ymd today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// The date of the last update that a reader prints, found by `pattern`
// with the year, month and day groups at the positions given.
std::optional<Ymd> date_in(const std::string& text, const std::regex& pattern, int y, int m, int d) {
  std::smatch match;
  for (const std::string& line : lines_of(text)) {
    if (std::regex_search(line, match, pattern))
      return Ymd{std::stoi(match[y]), std::stoi(match[m]), std::stoi(match[d])};
  }
  return std::nullopt;
}

TEST_F(OutsideReaders, SeeTodaysDateWithThisYear) {
  const Ymd before = today();
  table_test::build_help_table(tables_, dir_.path());
  ASSERT_TRUE(tables_.close_all());
  const Ymd after = today();
  const std::string path = dir_.at("helptext.dbf");
  const auto ogr = run("/usr/bin/ogrinfo", "ogrinfo", {"-ro", "-al", "-so", path});
  ASSERT_EQ(ogr.status, 0) << ogr.err;
  const std::optional<Ymd> ogr_date =
      date_in(ogr.out, std::regex(R"(DBF_DATE_LAST_UPDATE=(\d+)-(\d+)-(\d+))"), 1, 2, 3);
  ASSERT_TRUE(ogr_date.has_value()) << ogr.out;
  EXPECT_TRUE(*ogr_date == before || *ogr_date == after) << "ogrinfo shows " << *ogr_date << ", today is " << before;
  const auto dbv = run("/usr/bin/dbview", "dbview", {"-e", "-i", "-o", path});
  ASSERT_EQ(dbv.status, 0) << dbv.err;
  const std::optional<Ymd> dbv_date = date_in(dbv.out, std::regex(R"(^Last update\s*:\s*(\d+)/(\d+)/(\d+))"), 3, 1, 2);
  ASSERT_TRUE(dbv_date.has_value()) << dbv.out;
  EXPECT_TRUE(*dbv_date == before || *dbv_date == after) << "dbview shows " << *dbv_date << ", today is " << before;
}

// A table of a character and a numeric column, made from structure rows.
void write_text_table(Tables& tables, const TempDir& dir, int text_len, int text_dec) {
  tables.create_structure_table(dir.path() + "\\temporar");
  tables.append_blank();
  tables.set_value("FIELD_NAME", "Text");
  tables.set_value("FIELD_TYPE", "C");
  tables.set_value("FIELD_LEN", text_len);
  tables.set_value("FIELD_DEC", text_dec);
  tables.append_blank();
  tables.set_value("FIELD_NAME", "Num");
  tables.set_value("FIELD_TYPE", "n");
  tables.set_value("FIELD_LEN", 6);
  tables.set_value("FIELD_DEC", 0);
  tables.close();
  tables.open_table(dir.path() + "\\temporar", Slot::kSecond);
  tables.create_from_structure(dir.path() + "\\text");
  tables.close(Slot::kSecond);
}

TEST_F(OutsideReaders, SeeCharacterAndNumericValuesAsSet) {
  write_text_table(tables_, dir_, 200, 0);
  const std::string long_text = std::string(190, 'x') + " end";
  tables_.append_blank();
  tables_.set_value("TEXT", long_text);
  tables_.set_value("NUM", -12345);
  tables_.append_blank();
  tables_.set_value("TEXT", "two words");
  tables_.set_value("NUM", 7);
  ASSERT_TRUE(tables_.close_all());
  Seen expected;
  expected.n_records = 2;
  expected.fields = {{"TEXT", 'C', 200}, {"NUM", 'N', 6}};
  expected.rows = {{long_text, "-12345"}, {"two words", "7"}};
  expect_all_readers_see(dir_.at("text.DBF"), expected);
}

TEST_F(OutsideReaders, DbfreadSeesACharacterColumnWiderThan255) {
  // The width's high byte stands where the decimals of a numeric column
  // do; ogrinfo and dbview read only the low byte, so dbfread checks it.
  write_text_table(tables_, dir_, 44, 1);
  const std::string long_text = std::string(290, 'y') + " end";
  tables_.append_blank();
  tables_.set_value("TEXT", long_text);
  tables_.set_value("NUM", 42);
  ASSERT_TRUE(tables_.close_all());
  Seen expected;
  expected.n_records = 1;
  expected.fields = {{"TEXT", 'C', 300}, {"NUM", 'N', 6}};
  expected.rows = {{long_text, "42"}};
  EXPECT_EQ(read_with_dbfread(dir_.at("text.DBF")), expected);
}

}  // namespace
