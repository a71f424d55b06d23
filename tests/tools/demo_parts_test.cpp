// SPDX-License-Identifier: Apache-2.0
// The capture demo's parts: its command line, its drains driven by the schema table with the statistics
// taken from them, and its table.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/demo_capture.h"
#include "tools/demo_options.h"
#include "tools/demo_table.h"

namespace {

using gnsensors::recording::RecordedSample;
using gnsensors::recording::RecordedSensor;
using gnsensors::tools::AnyFunction;
using gnsensors::tools::CaptureApi;
using gnsensors::tools::CaptureStats;
using gnsensors::tools::DemoOptions;
using gnsensors::tools::OptionsOutcome;

// Puts a program name in front of the arguments, as argv has it, so that a test lists just the
// options. The vector is taken by value, so the insertion stays local. No null pointer follows the
// last argument, which leaves the count passed along as the only bound on the array.
OptionsOutcome Parse(std::vector<const char *> args, DemoOptions &options, std::string &error)
{
    args.insert(args.begin(), "gnsensors-demo");
    return gnsensors::tools::ParseDemoOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(DemoOptions, AcceptedValuesAreKeptAndTheRestKeepTheirDefaults)
{
    DemoOptions options;
    std::string error;
    ASSERT_EQ(Parse({"--seconds", "2.5", "--csv", "a.csv", "--drain-ms", "100", "--replay", "r.csv",
                     "--replay-speed", "2", "--library", "lib.so", "--plot", "p.svg"},
                    options, error),
              OptionsOutcome::kRun)
        << error;
    // Exact comparison of doubles works here because 2.5, like the default 3.0 below, has an exact
    // binary representation.
    EXPECT_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.drainMs, 100);
    EXPECT_EQ(options.csvPath, "a.csv");
    EXPECT_EQ(options.plotPath, "p.svg");
    EXPECT_EQ(options.replayPath, "r.csv");
    EXPECT_EQ(options.replaySpeed, "2");
    EXPECT_EQ(options.libraryPath, "lib.so");

    // The defaults are checked before this object is used again: the two parses after them pass
    // "--seconds 1" and may overwrite it. Those two also show that a valid option ahead of -h or
    // --version does not hide the help or version outcome.
    DemoOptions defaults;
    ASSERT_EQ(Parse({}, defaults, error), OptionsOutcome::kRun);
    EXPECT_EQ(defaults.seconds, 3.0);
    EXPECT_EQ(defaults.drainMs, 500);
    EXPECT_TRUE(defaults.csvPath.empty() && defaults.plotPath.empty() && defaults.replayPath.empty());
    EXPECT_EQ(Parse({"--seconds", "1", "-h"}, defaults, error), OptionsOutcome::kHelp);
    EXPECT_EQ(Parse({"--seconds", "1", "--version"}, defaults, error), OptionsOutcome::kVersion);

    // Each value may follow '=' instead, and may then hold '=' itself.
    DemoOptions equals;
    // The option's name ends at the first '=', and everything after it is the value:
    // "--csv=a=b.csv" gives the path "a=b.csv".
    ASSERT_EQ(Parse({"--seconds=2.5", "--csv=a=b.csv", "--drain-ms=100", "--plot=p.svg"}, equals, error),
              OptionsOutcome::kRun)
        << error;
    EXPECT_EQ(equals.seconds, 2.5);
    EXPECT_EQ(equals.csvPath, "a=b.csv");
    EXPECT_EQ(equals.drainMs, 100);
    EXPECT_EQ(equals.plotPath, "p.svg");

    // The edges of what is accepted.
    for (const char *speed : {"0", "0.5", "1e3"}) {
        DemoOptions replay;
        EXPECT_EQ(Parse({"--replay-speed", speed}, replay, error), OptionsOutcome::kRun) << speed;
        // The speed is kept as the text that was typed, so "1e3" must come back as "1e3" and not
        // as a reformatted number.
        EXPECT_EQ(replay.replaySpeed, speed);
    }
    // The check on the ending ignores case, and the path itself is stored unchanged.
    for (const char *plot : {"a.svg", "dir/B.SVG"}) {
        DemoOptions picture;
        EXPECT_EQ(Parse({"--plot", plot}, picture, error), OptionsOutcome::kRun) << plot;
        EXPECT_EQ(picture.plotPath, plot);
    }
}

// Each message is compared as a whole, so its wording is part of what is tested: rewording one in
// the parser means changing its row here.
TEST(DemoOptions, RefusedValuesSayWhy)
{
    struct Row {
        std::vector<const char *> args;
        const char *error;
    };
    // Several rows differ in one detail. "--csv=" counts as having no value, while an empty
    // separate argument after --replay-speed is quoted as ''. "--frobnicate=1" is reported without
    // its "=1". "-0" is refused although it compares equal to the accepted 0, and "1e-400" because
    // it is too small for a double. ".svg" alone fails since no name precedes the ending.
    const Row rows[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--csv"}, "--csv needs a value"},
        {{"--csv="}, "--csv needs a value"},
        {{"--frobnicate=1"}, "unknown option '--frobnicate'"},
        {{"--seconds=0"}, "--seconds takes a number above 0 and at most 86400, not '0'"},
        {{"--seconds", "0"}, "--seconds takes a number above 0 and at most 86400, not '0'"},
        {{"--seconds", "nan"}, "--seconds takes a number above 0 and at most 86400, not 'nan'"},
        {{"--drain-ms", "9"}, "--drain-ms takes a whole number of ms from 10 to 60000, not '9'"},
        {{"--drain-ms", "-5"}, "--drain-ms takes a whole number of ms from 10 to 60000, not '-5'"},
        {{"--replay-speed", "-3"}, "--replay-speed takes a number >= 0 (0: as fast as possible), not '-3'"},
        {{"--replay-speed", "-0"}, "--replay-speed takes a number >= 0 (0: as fast as possible), not '-0'"},
        {{"--replay-speed", "fast"}, "--replay-speed takes a number >= 0 (0: as fast as possible), not 'fast'"},
        {{"--replay-speed", "inf"}, "--replay-speed takes a number >= 0 (0: as fast as possible), not 'inf'"},
        {{"--replay-speed", "1e-400"}, "--replay-speed takes a number >= 0 (0: as fast as possible), not '1e-400'"},
        {{"--replay-speed", ""}, "--replay-speed takes a number >= 0 (0: as fast as possible), not ''"},
        {{"--plot", "x.png"}, "--plot writes SVG: its file name must end in .svg, not 'x.png'"},
        {{"--plot", ".svg"}, "--plot writes SVG: its file name must end in .svg, not '.svg'"},
        {{"--plot", "x.svg.txt"}, "--plot writes SVG: its file name must end in .svg, not 'x.svg.txt'"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.error);
        DemoOptions options;
        std::string error;
        EXPECT_EQ(Parse(row.args, options, error), OptionsOutcome::kRefused);
        EXPECT_EQ(error, row.error);
    }
}

// A stand-in library: each drain hands out what its sensor's entry holds, once.
struct FakeLibrary {
    AccSensorDataSet acc{};
    UnGyroSensorDataSet unGyro{};
    StepSensorDataSet step{};
    // Unlike the data sets, the counts are copied out and not cleared, so they stay until a test
    // replaces them.
    GnSensorDropCounts drops{};
    // Makes DrainGyro return 0 in place of 1, as a drain that fails while the other sensors go on
    // working.
    bool refuseGyro = false;
};
// Global because the drain functions receive nothing but their output pointer. It keeps its
// contents from one test to the next, so a test that fills it first assigns a fresh FakeLibrary{}.
FakeLibrary g_fake;

// Moves a set to the caller: the copy comes first, then the source is zeroed, so a second drain
// finds a count or step value of 0. Copying and clearing bytes requires Set to be a plain C
// struct. Since from is a reference, sizeof from is the size of the whole set, not of a pointer.
template <typename Set>
int32_t Hand(Set *out, Set &from)
{
    std::memcpy(out, &from, sizeof from);
    std::memset(&from, 0, sizeof from);
    return 1;
}
int32_t Start() { return 1; }
int32_t Stop() { return 1; }
int32_t DrainAcc(AccSensorDataSet *s) { return Hand(s, g_fake.acc); }
// The output is zeroed in both cases, so a refusal leaves no records behind that could be mistaken
// for data.
int32_t DrainGyro(GyroSensorDataSet *s)
{
    std::memset(s, 0, sizeof *s);
    return g_fake.refuseGyro ? 0 : 1;
}
int32_t DrainUnGyro(UnGyroSensorDataSet *s) { return Hand(s, g_fake.unGyro); }
// Succeeds with an empty set, unlike the refusing gyroscope: the tests thereby cover both ways in
// which a sensor can yield nothing.
int32_t DrainMag(MagSensorDataSet *s)
{
    std::memset(s, 0, sizeof *s);
    return 1;
}
int32_t DrainBaro(BaroSensorDataSet *s)
{
    std::memset(s, 0, sizeof *s);
    return 1;
}
int32_t DrainStep(StepSensorDataSet *s) { return Hand(s, g_fake.step); }
int32_t DropCounts(GnSensorDropCounts *c)
{
    *c = g_fake.drops;
    return 1;
}

// AnyFunction erases the signature so that one table can hold every function. A pointer must be
// cast back to its true type before the call, so the signatures above have to match those the
// capture code calls them with; the compiler does not check this.
struct Symbol {
    const char *name;
    AnyFunction function;
};
const Symbol kSymbols[] = {
    {"GnStartSensor", reinterpret_cast<AnyFunction>(Start)},
    {"GnStopSensor", reinterpret_cast<AnyFunction>(Stop)},
    {"GnGetAccSensorDataSet", reinterpret_cast<AnyFunction>(DrainAcc)},
    {"GnGetGyroSensorDataSet", reinterpret_cast<AnyFunction>(DrainGyro)},
    {"GnGetUnGyroSensorDataSet", reinterpret_cast<AnyFunction>(DrainUnGyro)},
    {"GnGetMagSensorDataSet", reinterpret_cast<AnyFunction>(DrainMag)},
    {"GnGetBaroSensorDataSet", reinterpret_cast<AnyFunction>(DrainBaro)},
    {"GnGetStepSensorDataSet", reinterpret_cast<AnyFunction>(DrainStep)},
    {"GnGetSensorDropCounts", reinterpret_cast<AnyFunction>(DropCounts)},
};

// Looks a name up in kSymbols, leaving out the one named by context (if any).
AnyFunction LookUp(void *context, const char *name)
{
    const char *without = static_cast<const char *>(context);
    for (const Symbol &s : kSymbols) {
        // Names are compared by content, not by address. A withheld name matches its entry but
        // fails the second condition, so the search runs on to the end and returns null, just as
        // for an unknown name.
        if (std::strcmp(s.name, name) == 0 && (without == nullptr || std::strcmp(without, name) != 0)) {
            return s.function;
        }
    }
    return nullptr;
}

TEST(DemoCapture, EveryRequiredFunctionIsFoundByNameAndAMissingOneIsNamed)
{
    CaptureApi api;
    std::string missing;
    ASSERT_TRUE(gnsensors::tools::ResolveCaptureApi(LookUp, nullptr, api, &missing));
    EXPECT_TRUE(missing.empty());
    EXPECT_NE(api.dropCounts, nullptr);
    // Withholds one symbol at a time. Only GnGetSensorDropCounts may be absent, with resolving
    // still succeeding and no name reported; for the other eight it must fail and name exactly the
    // symbol withheld.
    for (const Symbol &s : kSymbols) {
        SCOPED_TRACE(s.name);
        CaptureApi without;
        std::string name;
        const bool optional = std::strcmp(s.name, "GnGetSensorDropCounts") == 0;
        // The cast only satisfies the void * parameter; LookUp reads the name and does not write
        // to it.
        EXPECT_EQ(gnsensors::tools::ResolveCaptureApi(LookUp, const_cast<char *>(s.name), without, &name), optional);
        EXPECT_EQ(name, optional ? "" : s.name);
    }
}

TEST(DemoCapture, OneRoundDrainsEverySensorInSchemaOrderAndFeedsTheStatistics)
{
    CaptureApi api;
    ASSERT_TRUE(gnsensors::tools::ResolveCaptureApi(LookUp, nullptr, api, nullptr));
    // Static storage, so the buffers take no room on the test's stack.
    static gnsensors::tools::DrainBuffers buffers;
    g_fake = FakeLibrary{};
    g_fake.acc.count = 2;
    g_fake.acc.records[0] = {1000, 1.0f, 2.0f, 3.0f, 0, {0, 0, 0}};
    g_fake.acc.records[1] = {1010, 4.0f, 5.0f, 6.0f, 0, {0, 0, 0}};
    g_fake.unGyro.count = 1;
    g_fake.unGyro.records[0].timestamp = 1005;
    g_fake.unGyro.records[0].values[5] = 0.5f;
    g_fake.step.value = 41;
    g_fake.refuseGyro = true;
    std::vector<RecordedSample> rows;
    gnsensors::tools::DrainEverySensor(api, buffers, 1500, rows);
    // Two accelerometer records, one from the uncalibrated gyroscope and one step value make 4
    // rows. The refused gyroscope and the empty magnetometer and barometer add none, and the
    // refusal does not keep the sensors after it from being drained.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].sensor, RecordedSensor::kAccelerometer);
    EXPECT_EQ(rows[1].values[2], 6.0f);
    EXPECT_EQ(rows[2].sensor, RecordedSensor::kUncalibratedGyroscope);
    EXPECT_EQ(rows[2].values[5], 0.5f);
    EXPECT_EQ(rows[3].sensor, RecordedSensor::kStepCounter);
    EXPECT_EQ(rows[3].steps, 41);
    EXPECT_EQ(rows[3].timestampMs, 1500);  // the drain's time

    CaptureStats stats;
    stats.Take(rows);
    EXPECT_EQ(stats.Samples(RecordedSensor::kAccelerometer), 2u);
    // Latest is the last row taken for the sensor, here the record stamped 1010, whose first value
    // is 4.
    EXPECT_EQ(stats.Of(RecordedSensor::kAccelerometer).latest.values[0], 4.0f);
    gnsensors::tools::DropTracker drops;
    drops.Read(api, 1500, true);
    // Being refused and delivering empty sets both count as silent; one delivered record is enough
    // not to be.
    EXPECT_TRUE(gnsensors::tools::Silent(stats, drops, RecordedSensor::kGyroscope));
    EXPECT_TRUE(gnsensors::tools::Silent(stats, drops, RecordedSensor::kMagnetometer));
    EXPECT_FALSE(gnsensors::tools::Silent(stats, drops, RecordedSensor::kUncalibratedGyroscope));

    // A later drain with nothing new adds no row; a new step value counts the steps since the first.
    g_fake.step.value = 44;
    // Emptied so that the size check and Take see the second round alone; taking the first round's
    // rows again would count them twice.
    rows.clear();
    gnsensors::tools::DrainEverySensor(api, buffers, 2000, rows);
    ASSERT_EQ(rows.size(), 1u);
    stats.Take(rows);
    // For the step counter the figure is the latest count less the first, kept across calls of
    // Take: 44 - 41 = 3, although only two rows were taken. The accelerometer stays at 2 because
    // Hand cleared its set in the first round.
    EXPECT_EQ(stats.Samples(RecordedSensor::kStepCounter), 3u);
    EXPECT_EQ(stats.Samples(RecordedSensor::kAccelerometer), 2u);
}

// Rows of one sensor at the given time stamps (ms); for the step counter, counts from steps up by walked at
// each drain.
std::vector<RecordedSample> RowsAt(RecordedSensor sensor, std::initializer_list<int64_t> stampsMs, int64_t steps = 0,
                                   int64_t walked = 1)
{
    std::vector<RecordedSample> rows;
    for (const int64_t ms : stampsMs) {
        RecordedSample row;
        row.sensor = sensor;
        row.timestampMs = ms;
        row.steps = sensor == RecordedSensor::kStepCounter ? steps : 0;
        // The parameter itself serves as the running count: four stamps from 0 with the default
        // step give 0, 1, 2, 3, and walked = 0 repeats one count at every drain.
        steps += walked;
        rows.push_back(row);
    }
    return rows;
}

// The rate is the number of intervals over the time from first to last sample: 11 samples from
// 5000 to 5100 ms are 10 intervals in 0.1 s, so 100 Hz, where counting samples would give 110.
// With a zero span there is nothing to divide by, and RateHz returns false.
TEST(DemoCapture, RatesComeFromTheSpanOfTheSamplesThemselves)
{
    struct Row {
        const char *name;
        std::vector<RecordedSample> rows;
        bool rated;
        double hz;
    };
    const Row rows[] = {
        // 100 Hz data, whatever the run's length: 11 samples span 100 ms.
        {"100 Hz", RowsAt(RecordedSensor::kAccelerometer, {5000, 5010, 5020, 5030, 5040, 5050, 5060, 5070, 5080, 5090,
                                                           5100}),
         true, 100.0},
        {"one sample has no span", RowsAt(RecordedSensor::kGyroscope, {5000}), false, 0.0},
        {"two at one instant", RowsAt(RecordedSensor::kMagnetometer, {5000, 5000}), false, 0.0},
        {"nothing", {}, false, 0.0},
        // Step counts 0, 1, 2, 3 at drains 0.5 s apart: 3 steps in 1.5 s.
        {"steps", RowsAt(RecordedSensor::kStepCounter, {1000, 1500, 2000, 2500}, 0), true, 2.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CaptureStats stats;
        stats.Take(row.rows);
        // An empty row names no sensor, so the barometer stands in; any sensor would do, as
        // nothing was taken.
        const RecordedSensor sensor = row.rows.empty() ? RecordedSensor::kBarometer : row.rows[0].sensor;
        double hz = -1.0;
        EXPECT_EQ(stats.RateHz(sensor, &hz), row.rated);
        if (row.rated) {
            EXPECT_DOUBLE_EQ(hz, row.hz);
        }
    }
}

// Zero steps cannot be told from a dead counter by Samples alone, since it is 0 in every row of
// this table. A drained count or a replaced value is what proves that the counter delivered.
TEST(DemoCapture, AStepCounterThatCountedNoStepIsNotSilent)
{
    CaptureApi api;
    ASSERT_TRUE(gnsensors::tools::ResolveCaptureApi(LookUp, nullptr, api, nullptr));
    struct Row {
        const char *name;
        std::vector<RecordedSample> rows;  // step counter rows drained
        uint64_t replaced;                 // step values replaced before a drain
        bool silent;
    };
    const Row rows[] = {
        {"the same count at every drain", RowsAt(RecordedSensor::kStepCounter, {500, 1000}, 7, 0), 0, false},
        {"one drained count", RowsAt(RecordedSensor::kStepCounter, {500}, 7), 0, false},
        // A count of 0 is never recorded; the replaced values show that the counter delivered.
        {"standing at 0", {}, 18, false},
        {"nothing at all", {}, 0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        g_fake = FakeLibrary{};
        // Set after the reset and before Read, which fetches the counts through the api's
        // function.
        g_fake.drops.compacted[GN_SENSOR_INDEX_STEP] = row.replaced;
        gnsensors::tools::DropTracker drops;
        drops.Read(api, 1000, true);
        EXPECT_TRUE(drops.Marks().empty());  // replaced step values are no loss: no mark
        CaptureStats stats;
        stats.Take(row.rows);
        EXPECT_EQ(gnsensors::tools::Silent(stats, drops, RecordedSensor::kStepCounter), row.silent);
        // The first count is only the starting point: 7 then 7 gives 0, and so does a single 7.
        EXPECT_EQ(stats.Samples(RecordedSensor::kStepCounter), 0u);  // nobody walked
    }
    // Refused step events and discarded records of the other sensors are losses, and are marked.
    g_fake = FakeLibrary{};
    g_fake.drops.refused[GN_SENSOR_INDEX_STEP] = 1;
    g_fake.drops.compacted[GN_SENSOR_INDEX_ACC] = 30;
    gnsensors::tools::DropTracker drops;
    drops.Read(api, 1000, true);
    ASSERT_EQ(drops.Marks().size(), 2u);
    // The accelerometer's mark comes first although its count was set second: the marks of one
    // reading follow the order of the sensors.
    EXPECT_EQ(drops.Marks()[0].sensor, RecordedSensor::kAccelerometer);
    EXPECT_EQ(drops.Marks()[1].sensor, RecordedSensor::kStepCounter);
}

TEST(DemoTable, OneLinePerSchemaSensorAndNoneWiderThanTheHeadings)
{
    CaptureStats stats;
    // Latest values as wide as they come: six of seven characters for the uncalibrated gyroscope.
    for (const gnsensors::recording::RecordingSchema &schema : gnsensors::recording::kRecordingSchemas) {
        RecordedSample row;
        row.sensor = schema.sensor;
        row.timestampMs = 10;
        row.steps = schema.sensor == RecordedSensor::kStepCounter ? 123456789 : 0;
        for (float &v : row.values) {
            v = -12.345f;
        }
        // Each sensor gets a single row, which gives it a latest value but no span, and so no
        // rate.
        stats.Take({row});
    }
    // A second, later barometer row replaces -12.345 as the latest value, so the table must show
    // 1013.250, with three decimals.
    RecordedSample baro;
    baro.sensor = RecordedSensor::kBarometer;
    baro.timestampMs = 20;
    baro.values[0] = 1013.25f;
    stats.Take({baro});
    GnSensorDropCounts drops{};
    drops.compacted[GN_SENSOR_INDEX_ACC] = 30;
    drops.compacted[GN_SENSOR_INDEX_STEP] = 54;
    const std::vector<std::string> lines = gnsensors::tools::FormatTable(stats, &drops, 1.0);
    // The headings are the second line and the sensors' rows follow from the third, which is why
    // two lines are added here. Further lines after the rows are allowed, but they must keep
    // within the headings' width too.
    ASSERT_GE(lines.size(), 2u + gnsensors::recording::kRecordedSensorCount);
    const std::string &headings = lines[1];
    for (const std::string &line : lines) {
        EXPECT_LE(line.size(), headings.size()) << line;
    }
    // Relies on the rows standing in the order of the enum's values; the loop below confirms it by
    // checking that each row begins with its own sensor's label.
    auto rowOf = [&lines](RecordedSensor sensor) { return lines[2 + static_cast<size_t>(sensor)]; };
    for (const gnsensors::recording::RecordingSchema &schema : gnsensors::recording::kRecordingSchemas) {
        // rfind with position 0 can match only at the start of the line, so this tests for a
        // prefix.
        EXPECT_EQ(rowOf(schema.sensor).rfind(schema.label, 0), 0u) << rowOf(schema.sensor);
    }
    EXPECT_NE(rowOf(RecordedSensor::kUncalibratedGyroscope)
                  .find("-12.345 -12.345 -12.345 -12.345 -12.345 -12.345 rad/s"),
              std::string::npos);
    EXPECT_NE(rowOf(RecordedSensor::kBarometer).find("1013.250 hPa"), std::string::npos);
    // Columns: samples, rate, discarded, replaced, refused. The step counter's 54 are replaced values,
    // not discarded records; the accelerometer's 30 are discarded records.
    auto fields = [](const std::string &line, size_t skip) {
        std::vector<std::string> out;
        size_t at = skip;
        // Splits at runs of spaces, starting after skip characters to step over the label. At the
        // last word of a line end is npos, and substr then takes the rest. The line must hold five
        // words from there on: with fewer, substr would be given npos as its start and throw.
        while (out.size() < 5) {
            at = line.find_first_not_of(' ', at);
            const size_t end = line.find(' ', at);
            out.push_back(line.substr(at, end - at));
            at = end;
        }
        return out;
    };
    // The one count of 123456789 is a starting point, hence 0 samples, and without a span the rate
    // is a dash. The same compacted counter lands under replaced for the steps and under discarded
    // for the accelerometer, with a dash in the column that does not apply.
    EXPECT_EQ(fields(rowOf(RecordedSensor::kStepCounter), 17), (std::vector<std::string>{"0", "-", "-", "54", "0"}));
    EXPECT_EQ(fields(rowOf(RecordedSensor::kAccelerometer), 17), (std::vector<std::string>{"1", "-", "30", "-", "0"}));
    // "rate Hz" splits into two words, so the five words end at "replaced" and the refused column
    // is not reached.
    EXPECT_EQ(fields(headings, 17), (std::vector<std::string>{"samples", "rate", "Hz", "discarded", "replaced"}));
}

}  // namespace
