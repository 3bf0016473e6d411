// tool_corpus_test.cpp - tables that other programs write, made here by those
// programs (pyshp, python3-dbf, GDAL's ogr2ogr) or by hand as they lay them
// out: each help table reads with the values that python3-dbfread (GDAL
// where dbfread cannot) gives, and each table that is no help table is
// refused by every command in one line with status 2, before the text store
// is looked at.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/tool_fixture.h"

namespace {

using namespace tool_tests;
using nlohmann::json;

// The ten columns with stage two's widths, for the writers' scripts.
constexpr const char* kColumnsPy = R"(
COLUMNS = [('Viewset',2),('Window',4),('Field',3),('LeftUpRow',2),('LeftUpCol',2),('RightDnRow',2),
           ('RightDnCol',2),('HelpTextP',7),('HelpTextL',5),('MaxLineLen',3)]
ROWS = [(1,1,0,3,10,8,59,0,5,5), (1,2,1,5,10,8,39,5,3,3), (3,10,5,12,40,14,69,8,4,4)]
)";

// The texts that ROWS point at.
constexpr const char* kStore = "firstsectext";

// pyshp: the ten columns and an F(8,2) after them, or a C column first.
constexpr const char* kPyshp = R"(
import sys, shapefile
w = shapefile.Writer(dbf=open(sys.argv[1], 'wb'))
first_c = sys.argv[2] == 'c-first'
if first_c: w.field('NOTE', 'C', 12)
for name, width in COLUMNS: w.field(name, 'N', width, 0)
if not first_c: w.field('SCORE', 'F', 8, 2)
for r in ROWS: w.record(*((['x'] if first_c else []) + list(r) + ([] if first_c else [1.5])))
w.close()
)";

// python3-dbf: dBASE III with the second record deleted, or Visual FoxPro
// (0x30), with Viewset an I column when asked.
constexpr const char* kPythonDbf = R"(
import sys, dbf
kind = sys.argv[2]
fields = '; '.join('%s N(%d,0)' % c for c in COLUMNS)
if kind == 'vfp-int': fields = fields.replace('Viewset N(2,0)', 'Viewset I')
t = dbf.Table(sys.argv[1], fields, dbf_type='db3' if kind == 'db3' else 'vfp')
t.open(mode=dbf.READ_WRITE)
for r in ROWS: t.append(r)
if kind == 'db3': dbf.delete(t[1])
t.close()
)";

// pyshp: a table of towns.
constexpr const char* kTowns = R"(
import sys, shapefile
w = shapefile.Writer(dbf=open(sys.argv[1], 'wb'))
w.field('NAME', 'C', 20)
w.field('POP', 'N', 10, 0)
for name, pop in [('Aberdeen', 198590), ('Bath', 94782), ('Carlisle', 75306)]: w.record(name, pop)
w.close()
)";

// By hand, as spreadsheets write it: the ten N columns, then a C(8) column
// with 2 in its decimals byte, 16 records.
constexpr const char* kSpreadsheet = R"(
import sys, struct
cols = [(n, b'N', w, 0) for n, w in COLUMNS] + [('NOTE', b'C', 8, 2)]
rows = [(1, 1, i, 3, 10, 8, 59, 0, 5, 5) for i in range(16)]
out = bytearray(struct.pack('<BBBBIHH20x', 3, 124, 1, 1, len(rows), 32 + 32 * len(cols) + 1,
                            1 + sum(c[2] for c in cols)))
for n, t, w, d in cols: out += struct.pack('<11sc4xBB14x', n.upper().encode(), t, w, d)
out += b'\r'
for r in rows: out += b' ' + b''.join(str(v).rjust(w).encode() for v, (n, w) in zip(r, COLUMNS)) + b'note    '
open(sys.argv[1], 'wb').write(out + b'\x1a')
)";

// By hand, as dBASE 7 lays it out: a header of 68 bytes, descriptors of 48
// (the name in 32 bytes, type, width, decimals), version 0x04.
constexpr const char* kDbase7 = R"(
import sys, struct
out = bytearray(struct.pack('<BBBBIHH20x', 4, 124, 1, 1, len(ROWS), 68 + 48 * len(COLUMNS) + 1,
                            1 + sum(w for n, w in COLUMNS)))
out += b'\0' * 36
for n, w in COLUMNS: out += struct.pack('<32scBB13x', n.encode(), b'N', w, 0)
out += b'\r'
for r in ROWS: out += b' ' + b''.join(str(v).ljust(w).encode() for v, (n, w) in zip(r, COLUMNS))
open(sys.argv[1], 'wb').write(out + b'\x1a')
)";

// By hand, as writers lay out dBASE III, with one change named by argv[2]:
//   long-name-first   an N(2) column RIGHTDNCOLS (all 11 name bytes used,
//                     no NUL), holding 70, before the ten
//   only-long-name    MaxLineLen's column named MAXLINELENX
//   twice             a second Viewset column after the ten, holding 9
//   version-04, version-8C
//                     the version byte 0x04 or 0x8C of dBASE 7 on this
//                     dBASE III layout (header length 32 * n + 33)
constexpr const char* kHandLaidOut = R"(
import sys, struct
kind = sys.argv[2]
cols = [(n.upper(), w) for n, w in COLUMNS]
rows = [list(r) for r in ROWS]
if kind == 'long-name-first':
    cols.insert(0, ('RIGHTDNCOLS', 2))
    rows = [[70] + r for r in rows]
if kind == 'only-long-name': cols[-1] = ('MAXLINELENX', 3)
if kind == 'twice':
    cols.append(('VIEWSET', 2))
    rows = [r + [9] for r in rows]
version = {'version-04': 4, 'version-8C': 0x8C}.get(kind, 3)
out = bytearray(struct.pack('<BBBBIHH20x', version, 124, 1, 1, len(rows), 32 + 32 * len(cols) + 1,
                            1 + sum(w for n, w in cols)))
for n, w in cols: out += struct.pack('<11sc4xBB14x', n.encode(), b'N', w, 0)
out += b'\r'
for r in rows: out += b' ' + b''.join(str(v).rjust(w).encode() for v, (n, w) in zip(r, cols))
open(sys.argv[1], 'wb').write(out + b'\x1a')
)";

// By hand, as dBASE 7 lays it out, with a column RIGHTDNCOLUMN N(2) (a
// name of 13 bytes), holding 70, before the ten.
constexpr const char* kDbase7LongName = R"(
import sys, struct
cols = [('RIGHTDNCOLUMN', 2)] + list(COLUMNS)
rows = [[70] + list(r) for r in ROWS]
out = bytearray(struct.pack('<BBBBIHH20x', 4, 124, 1, 1, len(rows), 68 + 48 * len(cols) + 1,
                            1 + sum(w for n, w in cols)))
out += b'\0' * 36
for n, w in cols: out += struct.pack('<32scBB13x', n.encode(), b'N', w, 0)
out += b'\r'
for r in rows: out += b' ' + b''.join(str(v).rjust(w).encode() for v, (n, w) in zip(r, cols))
open(sys.argv[1], 'wb').write(out + b'\x1a')
)";

// dbfread's records (deleted ones left out, as dbfread leaves them) as
// lists of the ten values, whole numbers as integers.
constexpr const char* kDbfread = R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1])
names = [c[0].upper() for c in COLUMNS]
def value(v): return int(v) if isinstance(v, float) and v.is_integer() else v
out = [[value({k.upper(): v for k, v in r.items()}[n]) for n in names] for r in t]
print(json.dumps({'records': out, 'deleted': len(list(t.deleted))}))
)";

class Corpus : public ToolTest {
 protected:
  // Runs a writer's script (after the shared COLUMNS and ROWS) in run/.
  void python(const char* script, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"-c", std::string(kColumnsPy) + script};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::RunOptions options = in_run_directory();
    options.env = testing_support::current_env();
    const RunResult r = testing_support::run("/usr/bin/python3", "python3", argv, options);
    ASSERT_EQ(r.status, 0) << script << r.err;
  }

  // The records as list --json gives them: {"records": the ten values of
  // each live record, "deleted": how many are marked deleted}.
  json tool_records(const std::string& app) const {
    const RunResult r = tavrelh({"list", "--json", app});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    json out = {{"records", json::array()}, {"deleted", 0}};
    for (const json& rec : json::parse(r.out)) {
      if (rec["deleted"].get<bool>()) {
        out["deleted"] = out["deleted"].get<int>() + 1;
        continue;
      }
      json values = json::array();
      for (const char* name : {"Viewset", "Window", "Field", "LeftUpRow", "LeftUpCol", "RightDnRow", "RightDnCol",
                               "HelpTextP", "HelpTextL", "MaxLineLen"}) {
        values.push_back(rec[name]);
      }
      out["records"].push_back(values);
    }
    return out;
  }

  json dbfread_records(const std::string& app) const {
    testing_support::RunOptions options = in_run_directory();
    options.env = testing_support::current_env();
    const RunResult r = testing_support::run(
        "/usr/bin/python3", "python3", {"-c", std::string(kColumnsPy) + kDbfread, app + "/helptext.dbf"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out);
  }

  // Every command ends with `line` alone on standard error and status 2.
  void expect_refused(const std::string& app, const std::string& line) const {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"list", app},
                                               {"list", "--json", app},
                                               {"check", app},
                                               {"show", "1,1,0", app},
                                               {"decompile", app},
                                               {"export", "--html", app, "-o", "out.html"}}) {
      const RunResult r = tavrelh(args);
      EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
      EXPECT_EQ(r.err, "tavrelh: " + line + "\n") << testing::PrintToString(args);
      EXPECT_EQ(r.out, "") << testing::PrintToString(args);
    }
  }

  void library(const std::string& app) const {
    dir_.make_dir("run/" + app);
    write(app + "/helptext.txt", kStore);
  }
};

struct ReadCase {
  const char* name;
  const char* script;
  const char* arg;
};

const ReadCase kReadCases[] = {
    {"PyshpWithAnFColumnAfterTheTen", kPyshp, "f-after"},
    {"PyshpWithACColumnFirst", kPyshp, "c-first"},
    {"PythonDbfWithADeletedRecord", kPythonDbf, "db3"},
    {"VisualFoxPro0x30WithTheTenNColumns", kPythonDbf, "vfp"},
    {"AnElevenByteNameBeforeTheColumnItStartsLike", kHandLaidOut, "long-name-first"},
    {"Dbase7sVersionByte04OnADbase3Layout", kHandLaidOut, "version-04"},
    {"Dbase7sVersionByte8COnADbase3Layout", kHandLaidOut, "version-8C"},
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadByOthers : public Corpus, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadByOthers, GivesTheValuesThatDbfreadGives) {
  library("L");
  python(GetParam().script, {"L/helptext.dbf", GetParam().arg});
  const json seen = tool_records("L");
  EXPECT_EQ(seen, dbfread_records("L"));
  EXPECT_EQ(seen["records"].size() + seen["deleted"].get<std::size_t>(), 3u) << seen.dump();
  const RunResult check = tavrelh({"check", "L"});
  EXPECT_EQ(check.out.find("header"), std::string::npos) << check.out;  // no layout finding
}

INSTANTIATE_TEST_SUITE_P(Writers, ReadByOthers, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Corpus, Ogr2ogrRightAlignedN9ColumnsGiveDbfreadsValues) {
  library("L");
  write("h.csv",
        "Viewset,Window,Field,LeftUpRow,LeftUpCol,RightDnRow,RightDnCol,HelpTextP,HelpTextL,MaxLineLen\n"
        "1,1,0,3,10,8,59,0,5,5\n1,2,1,5,10,8,39,5,3,3\n3,10,5,12,40,14,69,8,4,4\n");
  std::string types;
  for (int i = 0; i < 10; ++i) types += std::string(i ? "," : "") + "Integer(9)";
  write("h.csvt", types + "\n");
  const RunResult ogr = run("/usr/bin/ogr2ogr", "ogr2ogr", {"-f", "ESRI Shapefile", "out", "h.csv"});
  ASSERT_EQ(ogr.status, 0) << ogr.err;
  const std::string table = read("out/h.dbf");
  ASSERT_EQ(table[32 + 16], 9);  // N(9), right-aligned
  write("L/helptext.dbf", table);
  EXPECT_EQ(tool_records("L"), dbfread_records("L"));
}

TEST_F(Corpus, ASpreadsheetsCColumnWithDecimalsKeepsEveryRecord) {
  library("L");
  python(kSpreadsheet, {"L/helptext.dbf"});
  // dbfread takes the decimals byte as the width's high byte and fails on
  // this table; GDAL shows its 16 records, as the tool does.
  const RunResult ogr = run("/usr/bin/ogrinfo", "ogrinfo", {"-ro", "-al", "-so", "L/helptext.dbf"});
  ASSERT_NE(ogr.out.find("Feature Count: 16"), std::string::npos) << ogr.out;
  const json seen = tool_records("L");
  ASSERT_EQ(seen["records"].size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(seen["records"][i], json({1, 1, i, 3, 10, 8, 59, 0, 5, 5})) << i;
}

TEST_F(Corpus, ADbase7TableWithTheTenNColumnsReads) {
  library("L");
  python(kDbase7, {"L/helptext.dbf"});
  // dbfread reads no dBASE 7 descriptors: the values are the script's.
  EXPECT_EQ(
      tool_records("L")["records"],
      json({{1, 1, 0, 3, 10, 8, 59, 0, 5, 5}, {1, 2, 1, 5, 10, 8, 39, 5, 3, 3}, {3, 10, 5, 12, 40, 14, 69, 8, 4, 4}}));
}

// A writer's own widths: window corners of 18 digits. show and export draw
// the part on the screen at once (they once walked every cell of the
// window).
TEST_F(Corpus, WindowCornersOfEighteenDigitsAreDrawnAtOnce) {
  library("L");
  python(R"(
import sys, shapefile
w = shapefile.Writer(dbf=open(sys.argv[1], 'wb'))
for name, width in COLUMNS: w.field(name, 'N', 19 if name.startswith(('Left', 'Right')) else width, 0)
w.record(1, 1, 0, -999999999999999999, -999999999999999999, 999999999999999999, 999999999999999999, 0, 5, 5)
w.close()
)",
         {"L/helptext.dbf"});
  // The screen lies inside the window: blank, its text above the screen.
  const RunResult show = tavrelh({"show", "--plain", "1,1,0", "L"});
  EXPECT_EQ(show.status, 0) << show.err;
  ASSERT_GE(lines_of(show.out).size(), 25u);
  EXPECT_EQ(lines_of(show.out)[12], std::string(80, ' '));
  EXPECT_EQ(tavrelh({"export", "--html", "L", "-o", "out.html"}).status, 0);
}

TEST_F(Corpus, AHeaderEndedByLineFeedReads) {
  library("L");
  std::string table = help_table_bytes({record_of({"1", "1", "0", "3", "10", "8", "59", "0", "5", "5"})});
  table[352] = '\x0A';
  write("L/helptext.dbf", table);
  EXPECT_EQ(tool_records("L"), dbfread_records("L"));
  EXPECT_EQ(tool_records("L")["records"].size(), 1u);
}

TEST_F(Corpus, AHeaderLongerThanItsColumnsIsReadByItsRecordLengthWithAFinding) {
  library("L");
  // A record length of 40 in the header for columns of 33 bytes: the
  // records lie 40 bytes apart, 7 pad bytes after each.
  const std::string r = record_of({"1", "1", "0", "3", "10", "8", "59", "0", "5", "5"});
  std::string table = help_table_bytes({r + std::string(7, ' '), r + std::string(7, ' ')});
  put_le(table, 10, 40, 2);
  write("L/helptext.dbf", table);
  EXPECT_EQ(tool_records("L")["records"].size(), 2u);
  const RunResult check = tavrelh({"check", "L"});
  EXPECT_NE(check.out.find("the header gives records of 40 bytes, its columns 33: the header's length is taken "
                           "[record-length]"),
            std::string::npos)
      << check.out;
}

TEST_F(Corpus, AHeaderTooShortForItsColumnsIsReadByTheirWidthsWithAFinding) {
  library("L");
  const std::string r = record_of({"1", "1", "0", "3", "10", "8", "59", "0", "5", "5"});
  std::string table = help_table_bytes({r, r});
  put_le(table, 10, 0, 2);  // no record length at all
  write("L/helptext.dbf", table);
  EXPECT_EQ(tool_records("L")["records"], json({{1, 1, 0, 3, 10, 8, 59, 0, 5, 5}, {1, 1, 0, 3, 10, 8, 59, 0, 5, 5}}));
  const RunResult check = tavrelh({"check", "L"});
  EXPECT_NE(check.out.find("the header gives records of 0 bytes, too few for its columns: their 33 bytes are taken"),
            std::string::npos)
      << check.out;
}

TEST_F(Corpus, ATableOfTownsIsRefusedInOneLine) {
  dir_.make_dir("run/L");  // no text store: it is never looked at
  python(kTowns, {"L/helptext.dbf"});
  expect_refused("L",
                 "L/helptext.dbf is not a help table: no columns Viewset, Window, Field, LeftUpRow, LeftUpCol, "
                 "RightDnRow, RightDnCol, HelpTextP, HelpTextL, MaxLineLen (it has NAME C(20), POP N(10))");
}

TEST_F(Corpus, ATableWithNoColumnsIsRefusedInOneLine) {
  dir_.make_dir("run/L");
  std::string table(33, '\0');
  table[0] = 0x03;
  put_le(table, 8, 33, 2);
  put_le(table, 10, 1, 2);
  table[32] = 0x0D;
  write("L/helptext.dbf", table + "\x1a");
  expect_refused("L",
                 "L/helptext.dbf is not a help table: no columns Viewset, Window, Field, LeftUpRow, LeftUpCol, "
                 "RightDnRow, RightDnCol, HelpTextP, HelpTextL, MaxLineLen (it has no columns)");
}

TEST_F(Corpus, AHelpColumnOfAnotherTypeIsNotANumberColumn) {
  dir_.make_dir("run/L");
  std::string table = help_table_bytes({});
  table[32 + 32 * 2 + 11] = 'D';  // Field
  table[32 + 32 * 2 + 16] = 3;
  write("L/helptext.dbf", table);
  expect_refused("L",
                 "L/helptext.dbf is not a help table: FIELD D(3) is not a number column (it has VIEWSET N(2), "
                 "WINDOW N(4), FIELD D(3), LEFTUPROW N(2), LEFTUPCOL N(2), RIGHTDNROW N(2), RIGHTDNCOL N(2), "
                 "HELPTEXTP N(7), HELPTEXTL N(5), MAXLINELEN N(3))");
}

TEST_F(Corpus, AVisualFoxProTableWithAnIColumnIsToBeSavedAsDbase3) {
  dir_.make_dir("run/L");
  python(kPythonDbf, {"L/helptext.dbf", "vfp-int"});
  expect_refused("L",
                 "L/helptext.dbf is a 0x30, Visual FoxPro table whose column VIEWSET I(4) cannot be read as a "
                 "help table's: save it as dBASE III");
}

// The help table that pyshp writes (numbers right-aligned, an F column
// after the ten): its source rebuilds the same texts and records.
TEST_F(Corpus, PyshpsHelpTableDecompilesWithStatus0AndRebuilds) {
  library("L");
  python(kPyshp, {"L/helptext.dbf", "f-after"});
  const RunResult d = tavrelh({"decompile", "L", "-o", "R.hlp"});
  EXPECT_EQ(d.status, 0) << d.err;
  // One note for the alignment, one for the F column; no message per record.
  EXPECT_EQ(lines_of(d.err).size(), 2u) << d.err;
  EXPECT_NE(d.err.find("3 records store their numbers aligned or padded otherwise"), std::string::npos) << d.err;
  build("R", read("R.hlp"));
  EXPECT_EQ(read("R/helptext.txt"), kStore);
  const RunResult a = tavrelh({"list", "--json", "L"});
  const RunResult b = tavrelh({"list", "--json", "R"});
  EXPECT_EQ(a.out, b.out);
}

// dBASE 7 names run to 32 bytes: RIGHTDNCOLUMN is no RIGHTDNCOL. dbfread
// reads no dBASE 7 descriptors: the values are the script's.
TEST_F(Corpus, ADbase7NameLongerThanTenIsReadWhole) {
  library("L");
  python(kDbase7LongName, {"L/helptext.dbf"});
  EXPECT_EQ(
      tool_records("L")["records"],
      json({{1, 1, 0, 3, 10, 8, 59, 0, 5, 5}, {1, 2, 1, 5, 10, 8, 39, 5, 3, 3}, {3, 10, 5, 12, 40, 14, 69, 8, 4, 4}}));
}

// A name that only starts like a help column's is no help column, and a
// help column's name given twice leaves its value open (readers take the
// first, or the last): both refused, never read with a guess.
TEST_F(Corpus, ALongerNameOrAColumnGivenTwiceIsRefusedInOneLine) {
  dir_.make_dir("run/L");
  python(kHandLaidOut, {"L/helptext.dbf", "only-long-name"});
  expect_refused("L",
                 "L/helptext.dbf is not a help table: no column MaxLineLen (it has VIEWSET N(2), WINDOW N(4), "
                 "FIELD N(3), LEFTUPROW N(2), LEFTUPCOL N(2), RIGHTDNROW N(2), RIGHTDNCOL N(2), HELPTEXTP N(7), "
                 "HELPTEXTL N(5), MAXLINELENX N(3))");
  python(kHandLaidOut, {"L/helptext.dbf", "twice"});
  expect_refused("L",
                 "L/helptext.dbf is not a help table: column Viewset given twice (it has VIEWSET N(2), "
                 "WINDOW N(4), FIELD N(3), LEFTUPROW N(2), LEFTUPCOL N(2), RIGHTDNROW N(2), RIGHTDNCOL N(2), "
                 "HELPTEXTP N(7), HELPTEXTL N(5), MAXLINELEN N(3), VIEWSET N(2))");
}

}  // namespace
