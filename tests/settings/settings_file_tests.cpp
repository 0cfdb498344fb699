// Settings files: the writer's exact text, loading and saving through a panel's document.
#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofXml.h"
#include "ofxPanel.h"
#include "settings_groups.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <unistd.h>

using testsupport::captureOutput;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// TearDown restores this root after every fixture test, and the data-folder test compares it with
// the folder beside the executable.
const std::string kDefaultDataRoot = ofGetDataPathRoot();  // read before any test sets its own

// The exact bytes a default BaseSettings panel saves. The unnamed group becomes "UnknownName", and
// spaces and dots in names become underscores ("Orth. W" gives "Orth__W"). Vectors are written as
// "x, y, z", lines end in CR LF with one TAB per level, and the non-serializable "Devices" group
// is absent.
const char* const kBaseDefaults =
    "<UnknownName>\r\n"
    "\t<Half_Fps>0</Half_Fps>\r\n"
    "\t<Spout>0</Spout>\r\n"
    "\t<Grpc>0</Grpc>\r\n"
    "\t<Host>127.0.0.1</Host>\r\n"
    "\t<Port>50051</Port>\r\n"
    "\t<Box_Size>8, 5, 8</Box_Size>\r\n"
    "\t<Clip>1</Clip>\r\n"
    "\t<Top_View>0</Top_View>\r\n"
    "\t<Top_Point_Size>5</Top_Point_Size>\r\n"
    "\t<Orth__W>320</Orth__W>\r\n"
    "\t<Orth__H>320</Orth__H>\r\n"
    "</UnknownName>\r\n";

// The exact bytes a default SensorPanel saves. The root is "K" plus the serial because SensorPanel
// renames its panel. The nested group's children sit two TABs deep, and "Depth Diff. Th." shows
// the dot and space rule as "Depth_Diff__Th_".
const char* const kSensorDefaults =
    "<K123456789012>\r\n"
    "\t<Intensity>100</Intensity>\r\n"
    "\t<Point_Cloud>1</Point_Cloud>\r\n"
    "\t<Velocity_Arrow>0</Velocity_Arrow>\r\n"
    "\t<Velocity_Map>1</Velocity_Map>\r\n"
    "\t<Update_on_New_Frame>0</Update_on_New_Frame>\r\n"
    "\t<Cam_Dot>0.9</Cam_Dot>\r\n"
    "\t<Depth_Diff__Th_>0.1</Depth_Diff__Th_>\r\n"
    "\t<Use_Median>1</Use_Median>\r\n"
    "\t<Median_Size>3</Median_Size>\r\n"
    "\t<Position>0, 0, 0</Position>\r\n"
    "\t<Rotation>0, 0, 0</Rotation>\r\n"
    "\t<ofxOpticalFlow>\r\n"
    "\t\t<Max_Level>5</Max_Level>\r\n"
    "\t\t<Iterations>5</Iterations>\r\n"
    "\t\t<Half_Window>4</Half_Window>\r\n"
    "\t</ofxOpticalFlow>\r\n"
    "</K123456789012>\r\n";

// Names the sensor group and also forms the sensor file name, serial plus "-settings.xml".
const std::string kSerial = "123456789012";

// Builds a log line exactly as the kit formats it for the "ofXml" module, so captured streams can
// be compared byte for byte.
std::string line(ofLogLevel level, const std::string& message) { return ofFormatLogLine(level, "ofXml", message); }
// The error a load writes when the file is absent. Saving loads first, so a first save writes it
// too.
std::string notFound(const std::string& file) {
    return line(OF_LOG_ERROR, "couldn't load, \"" + file + "\" not found");
}

// A data folder of its own per test; relative settings names resolve in it.
class SettingsFiles : public ::testing::Test {
protected:
    // The trailing slash lets relative names such as "base-settings.xml" join the temporary folder
    // directly.
    void SetUp() override { ofSetDataPathRoot(dir.path() + "/"); }
    // Restoring the root keeps later tests, including the fixture-less data-folder test, from
    // seeing another test's folder.
    void TearDown() override { ofSetDataPathRoot(kDefaultDataRoot); }
    // Absolute path inside the temporary folder, used to read and write files directly without
    // going through the panel.
    std::string path(const std::string& name) const { return dir.file(name); }
    TempDir dir;
};

// The base panel as the program builds it: the base group, then the "Devices" toggles.
struct BasePanel {
    BaseSettings settings;
    ofParameter<bool> first, second;
    ofParameterGroup devices;
    ofxPanel panel;
    BasePanel() {
        // The panel takes the group and file name; the two numbers are its position, and its width
        // stays at the default (200, checked below).
        panel.setup(settings.parameters, "base-settings.xml", 1280, 450);
        devices.setName("Devices");
        devices.add(first.set("000000000001", true));
        devices.add(second.set("000000000002", true));
        // Marked before it is added, so saves leave existing "Devices" elements as they are and
        // loads never set these toggles.
        devices.setSerializable(false);
        panel.add(devices);
    }
};

struct SensorPanel {
    // The group starts named by the serial. The rename below replaces that name, and the owner
    // sees it, because the panel works on the same group.
    SensorSettings settings{kSerial};
    ofxPanel panel;
    SensorPanel() {
        // The x and y position, followed by a rename whose result is the root element name
        // "K123456789012".
        panel.setup(settings.parameters, kSerial + "-settings.xml", 1280, 0);
        panel.setName("K" + kSerial);
    }
};

}  // namespace

TEST_F(SettingsFiles, DefaultsGiveTheExactTextOfBothFiles) {
    BasePanel base;
    SensorPanel sensor;
    // Both streams are captured so the expectations can check stderr and stdout separately.
    const auto out = captureOutput([&] {
        base.panel.saveToFile("base-settings.xml");
        sensor.panel.saveToFile(kSerial + "-settings.xml");
    });
    EXPECT_EQ(readFile(path("base-settings.xml")), kBaseDefaults);
    EXPECT_EQ(readFile(path(kSerial + "-settings.xml")), kSensorDefaults);
    // Saving reads the file first: with none there yet, the kit says so and writes complete files.
    EXPECT_EQ(out.err, notFound("base-settings.xml") + notFound(kSerial + "-settings.xml"));
    EXPECT_EQ(out.out, "");
    // Renaming the panel renamed the group the owner holds.
    EXPECT_EQ(sensor.settings.parameters.getName(), "K" + kSerial);
    EXPECT_EQ(sensor.panel.getName(), "K" + kSerial);
    // Neither the position numbers nor the added "Devices" group change the default width.
    EXPECT_EQ(base.panel.getWidth(), 200.f);
}

// Ends the first panels before a fresh pair loads, so the values checked below can only come from
// the files.
TEST_F(SettingsFiles, NonDefaultValuesRoundTripAndASecondSaveIsIdentical) {
    {
        BasePanel base;
        SensorPanel sensor;
        base.settings.halfFps = true;
        // The writer escapes &, < and " as entities (checked below), and loading turns them back.
        base.settings.host = "a & <b> \"c\"";
        // An empty string gives an element with no content, which loads back as empty.
        base.settings.port = "";
        // Floats are written with six significant digits. 1234567 becomes "1.23457e+06", so it
        // loads back as 1234570, while 1e-05 keeps exponent form.
        base.settings.boxSize = ofVec3f(-0.5f, 1e-05f, 1234567.f);
        base.settings.clip = false;
        base.settings.orthWidth = 0;  // outside the range: stored as it is
        // Below the minimum of 1; assignment and the save-load cycle both keep -7.
        base.settings.topPointSize = -7;
        sensor.settings.intensity = 0.1f;
        sensor.settings.camDot = -2.f;
        sensor.settings.medianSize = 20;
        sensor.settings.position = ofVec3f(1.5f, -2.25f, 3);
        // 999999.5 rounds to "1e+06" at six digits, so 1e6 is read back.
        sensor.settings.rotation = ofVec3f(-180, 90.5f, 999999.5f);
        sensor.settings.halfWindow = 7;
        sensor.settings.useMedian = false;
        captureOutput([&] {
            base.panel.saveToFile("base-settings.xml");
            sensor.panel.saveToFile(kSerial + "-settings.xml");
        });
    }
    const std::string baseText = readFile(path("base-settings.xml"));
    const std::string sensorText = readFile(path(kSerial + "-settings.xml"));
    // find() is used because only the changed lines matter here.
    EXPECT_NE(baseText.find("\t<Host>a &amp; &lt;b&gt; &quot;c&quot;</Host>\r\n"), std::string::npos);
    EXPECT_NE(baseText.find("\t<Port></Port>\r\n"), std::string::npos);
    EXPECT_NE(baseText.find("\t<Box_Size>-0.5, 1e-05, 1.23457e+06</Box_Size>\r\n"), std::string::npos);
    EXPECT_NE(sensorText.find("\t<Rotation>-180, 90.5, 1e+06</Rotation>\r\n"), std::string::npos);

    BasePanel base;
    SensorPanel sensor;
    const auto out = captureOutput([&] {
        base.panel.loadFromFile("base-settings.xml");
        sensor.panel.loadFromFile(kSerial + "-settings.xml");
    });
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(out.out, "");
    EXPECT_TRUE(base.settings.halfFps.get());
    EXPECT_EQ(base.settings.host.get(), "a & <b> \"c\"");
    EXPECT_EQ(base.settings.port.get(), "");
    EXPECT_EQ(base.settings.boxSize.get(), ofVec3f(-0.5f, 1e-05f, 1234570.f));
    EXPECT_FALSE(base.settings.clip.get());
    EXPECT_EQ(base.settings.orthWidth.get(), 0);
    EXPECT_EQ(base.settings.topPointSize.get(), -7);
    EXPECT_FLOAT_EQ(sensor.settings.intensity.get(), 0.1f);
    EXPECT_FLOAT_EQ(sensor.settings.camDot.get(), -2.f);
    EXPECT_EQ(sensor.settings.medianSize.get(), 20);
    EXPECT_EQ(sensor.settings.position.get(), ofVec3f(1.5f, -2.25f, 3));
    EXPECT_EQ(sensor.settings.rotation.get(), ofVec3f(-180, 90.5f, 1e6f));
    EXPECT_EQ(sensor.settings.halfWindow.get(), 7);
    EXPECT_FALSE(sensor.settings.useMedian.get());

    captureOutput([&] {
        base.panel.saveToFile("base-settings.xml");
        sensor.panel.saveToFile(kSerial + "-settings.xml");
    });
    // The values were already rounded by the first save, so saving them again gives identical
    // bytes.
    EXPECT_EQ(readFile(path("base-settings.xml")), baseText);
    EXPECT_EQ(readFile(path(kSerial + "-settings.xml")), sensorText);
}

TEST_F(SettingsFiles, LoadSetsThroughTheSetterAndKeepsWhatTheFileLacks) {
    // A file with no whitespace and only two of the group's elements.
    writeFile(path("base-settings.xml"), "<UnknownName><Clip>1</Clip><Orth__W>20</Orth__W></UnknownName>");
    BasePanel base;
    // Not in the file, so the load must leave 640 in place.
    base.settings.orthHeight = 640;
    std::vector<std::string> changed;
    // ofEventListener unsubscribes when destroyed, so l1 and l2 must live until after the load.
    auto l1 = base.settings.clip.newListener([&](bool&) { changed.push_back("Clip"); });
    auto l2 = base.settings.orthWidth.newListener([&](int&) { changed.push_back("Orth. W"); });
    base.panel.loadFromFile("base-settings.xml");
    // Clip was already on: an unchanged value still runs the listener.
    EXPECT_EQ(changed, (std::vector<std::string>{"Clip", "Orth. W"}));
    EXPECT_EQ(base.settings.orthWidth.get(), 20);
    EXPECT_EQ(base.settings.orthHeight.get(), 640);
}

TEST_F(SettingsFiles, SavingKeepsUnknownElementsAndAppendsMissingOnes) {
    // A user's file: unknown elements (one with an attribute, one nested), a comment, a
    // "Devices" element, LF line ends and a declaration; only some known parameters.
    writeFile(path("base-settings.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<UnknownName>\n"
              "  <Spout>1</Spout>\n"
              "  <Extra kind=\"a&amp;b\">keep me</Extra>\n"
              "  <!-- a note -->\n"
              "  <Devices>\n"
              "    <_000000000001>0</_000000000001>\n"
              "    <x000000000001>0</x000000000001>\n"
              "  </Devices>\n"
              "  <Nested><Inner>2</Inner></Nested>\n"
              "  <Orth__H>111</Orth__H>\n"
              "</UnknownName>\n");
    BasePanel base;
    // Makes one file element share a toggle's name, to show that even a matching name inside
    // "Devices" is neither rewritten nor read.
    base.first.setName("x000000000001");  // a "Devices" toggle whose name the file holds
    // The save keeps the file's element order, comment, unknown elements and "Devices" block, and
    // updates known values in place (Spout 1 to 0, Orth__H 111 to 320). Missing parameters go at
    // the end in group order. The declaration is dropped and LF becomes CR LF with TABs.
    captureOutput([&] { base.panel.saveToFile("base-settings.xml"); });
    EXPECT_EQ(readFile(path("base-settings.xml")),
              "<UnknownName>\r\n"
              "\t<Spout>0</Spout>\r\n"
              "\t<Extra kind=\"a&amp;b\">keep me</Extra>\r\n"
              "\t<!-- a note -->\r\n"
              "\t<Devices>\r\n"
              "\t\t<_000000000001>0</_000000000001>\r\n"
              "\t\t<x000000000001>0</x000000000001>\r\n"
              "\t</Devices>\r\n"
              "\t<Nested>\r\n"
              "\t\t<Inner>2</Inner>\r\n"
              "\t</Nested>\r\n"
              "\t<Orth__H>320</Orth__H>\r\n"
              "\t<Half_Fps>0</Half_Fps>\r\n"
              "\t<Grpc>0</Grpc>\r\n"
              "\t<Host>127.0.0.1</Host>\r\n"
              "\t<Port>50051</Port>\r\n"
              "\t<Box_Size>8, 5, 8</Box_Size>\r\n"
              "\t<Clip>1</Clip>\r\n"
              "\t<Top_View>0</Top_View>\r\n"
              "\t<Top_Point_Size>5</Top_Point_Size>\r\n"
              "\t<Orth__W>320</Orth__W>\r\n"
              "</UnknownName>\r\n");
    // Loading ignores the unknown elements and never reads the "Devices" toggles.
    BasePanel again;
    // The same rename, so the loader meets a matching name inside "Devices".
    again.first.setName("x000000000001");
    again.panel.loadFromFile("base-settings.xml");
    EXPECT_TRUE(again.first.get());
    EXPECT_TRUE(again.second.get());
    // 320 comes from the file just saved, not from the 111 the user's file held.
    EXPECT_EQ(again.settings.orthHeight.get(), 320);
}

TEST_F(SettingsFiles, DeletedFileLogsAndAppliesTheValuesLastRead) {
    writeFile(path("base-settings.xml"), "<UnknownName><Top_Point_Size>9</Top_Point_Size></UnknownName>");
    BasePanel base;
    // The panel now holds this one-element document.
    base.panel.loadFromFile("base-settings.xml");
    ASSERT_EQ(base.settings.topPointSize.get(), 9);
    std::filesystem::remove(path("base-settings.xml"));
    base.settings.topPointSize = 2;
    // The file is gone, so the load logs the error and re-applies the held document, setting 2
    // back to 9.
    const auto out = captureOutput([&] { base.panel.loadFromFile("base-settings.xml"); });
    EXPECT_EQ(out.err, notFound("base-settings.xml"));
    EXPECT_EQ(base.settings.topPointSize.get(), 9);

    // A save after the deletion writes the document last read, with the current values.
    base.settings.topPointSize = 4;
    captureOutput([&] { base.panel.saveToFile("base-settings.xml"); });
    const std::string text = readFile(path("base-settings.xml"));
    // The held document had Top_Point_Size as its only child, so it stays first, right after the
    // 15 bytes of "<UnknownName>\r\n", with the rest of the group appended after it.
    EXPECT_EQ(text.find("\t<Top_Point_Size>4</Top_Point_Size>\r\n"), std::string("<UnknownName>\r\n").size());
}

TEST_F(SettingsFiles, MissingFileAtStartKeepsDefaults) {
    SensorPanel sensor;
    // No document was ever read, so after the error the apply step also warns on stdout about an
    // empty document.
    const auto out = captureOutput([&] { sensor.panel.loadFromFile(kSerial + "-settings.xml"); });
    EXPECT_EQ(out.err, notFound(kSerial + "-settings.xml"));
    EXPECT_EQ(out.out, line(OF_LOG_WARNING, "setTo(): empty document"));
    EXPECT_EQ(sensor.settings.medianSize.get(), 3);
}

TEST_F(SettingsFiles, MalformedFileLogsParseErrorAndAppliesNothing) {
    // Each text fails to parse for a different reason.
    const char* const malformed[] = {
        "<UnknownName><Clip>0</Clip>",                 // unclosed root
        "<UnknownName><Clip>0</Clop></UnknownName>",  // mismatched tag
        "",                                            // empty file
        "just text",
        "<UnknownName><Clip a=>0</Clip></UnknownName>",
    };
    for (const char* text : malformed) {
        writeFile(path("base-settings.xml"), text);
        // A fresh panel each time, so no document from an earlier text is held.
        BasePanel base;
        base.settings.clip = true;
        int changes = 0;
        auto l = base.settings.clip.newListener([&](bool&) { ++changes; });
        const auto out = captureOutput([&] { base.panel.loadFromFile("base-settings.xml"); });
        // Compares only a fixed-length prefix of the formatted error line, because the rest of the
        // message depends on the input. The next check finds the module and message start anywhere
        // in the stream.
        EXPECT_EQ(out.err.rfind(line(OF_LOG_ERROR, "parse error: ").substr(0, 22), 0), 0u) << text << out.err;
        EXPECT_NE(out.err.find("ofXml: parse error: "), std::string::npos) << text;
        // No listener call means no value was set from the broken file.
        EXPECT_EQ(changes, 0) << text;
        // A failed parse leaves the held document empty, which is why the save below writes
        // exactly the defaults.
        EXPECT_TRUE(base.panel.getDocument().empty());
        // Saving over it rewrites the file with only the panel's values.
        captureOutput([&] { base.panel.saveToFile("base-settings.xml"); });
        EXPECT_EQ(readFile(path("base-settings.xml")), kBaseDefaults) << text;
    }
}

TEST_F(SettingsFiles, ForeignRootAppliesToTheUnnamedGroupOnly) {
    // The same foreign root goes into both files.
    const std::string foreign = "<Other><Clip>0</Clip><Median_Size>7</Median_Size></Other>";
    writeFile(path("base-settings.xml"), foreign);
    writeFile(path(kSerial + "-settings.xml"), foreign);
    BasePanel base;
    SensorPanel sensor;
    const auto out = captureOutput([&] {
        base.panel.loadFromFile("base-settings.xml");
        sensor.panel.loadFromFile(kSerial + "-settings.xml");
    });
    // The unnamed base group applies to whatever root it finds, so Clip 0 is taken.
    EXPECT_FALSE(base.settings.clip.get());
    EXPECT_EQ(sensor.settings.medianSize.get(), 3);
    // The named sensor group looks for a child element named after itself, finds none, warns and
    // applies nothing; Median_Size stays 3.
    EXPECT_EQ(out.out, line(OF_LOG_WARNING, "setCurrentElement(): passed invalid path \"K" + kSerial + "\""));

    // Saving keeps the foreign root and its content: the base values go into it, the
    // sensor's group becomes a child element, which the next load finds.
    sensor.settings.medianSize = 5;
    // Each save writes into the foreign document: base values are appended after the existing
    // children, and the sensor group is added as a new child element.
    captureOutput([&] {
        base.panel.saveToFile("base-settings.xml");
        sensor.panel.saveToFile(kSerial + "-settings.xml");
    });
    const std::string baseText = readFile(path("base-settings.xml"));
    EXPECT_EQ(baseText.rfind("<Other>\r\n\t<Clip>0</Clip>\r\n\t<Median_Size>7</Median_Size>\r\n\t<Half_Fps>", 0), 0u);
    const std::string sensorText = readFile(path(kSerial + "-settings.xml"));
    EXPECT_EQ(sensorText.rfind("<Other>\r\n\t<Clip>0</Clip>\r\n\t<Median_Size>7</Median_Size>\r\n\t<K" + kSerial +
                                   ">\r\n\t\t<Intensity>100</Intensity>\r\n",
                               0),
              0u);
    SensorPanel fresh;
    fresh.panel.loadFromFile(kSerial + "-settings.xml");
    // 5 is read from the "K123456789012" child that the save created, not from the foreign root's
    // own Median_Size of 7.
    EXPECT_EQ(fresh.settings.medianSize.get(), 5);
}

TEST_F(SettingsFiles, MissingNestedGroupWarnsAndAppliesTheRest) {
    writeFile(path(kSerial + "-settings.xml"), "<K123456789012><Median_Size>8</Median_Size></K123456789012>");
    SensorPanel sensor;
    // The root matches, but the nested flow element is missing.
    const auto out = captureOutput([&] { sensor.panel.loadFromFile(kSerial + "-settings.xml"); });
    EXPECT_EQ(sensor.settings.medianSize.get(), 8);
    // The nested group keeps its default of 5, and only a warning about the missing path is
    // written.
    EXPECT_EQ(sensor.settings.maxLevel.get(), 5);
    EXPECT_EQ(out.out, line(OF_LOG_WARNING, "setCurrentElement(): passed invalid path \"ofxOpticalFlow\""));
}

TEST_F(SettingsFiles, ParserTakesAnyWellFormedText) {
    // Adds a byte-order mark, a declaration, comments, attributes, padded and CDATA text, a
    // comment inside a value, CR LF inside a value, and Box_Size, which is not a sensor parameter.
    writeFile(path(kSerial + "-settings.xml"),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- written by hand -->\n"
              "<K123456789012 version=\"2\">\n"
              "  <Intensity unit=\"x\"> 50 </Intensity>\n"
              "  <Box_Size>ignored</Box_Size>\n"
              "  <Position><![CDATA[1, 2, 3]]></Position>\n"
              "  <Cam_Dot>0.25<!-- c --></Cam_Dot>\n"
              "  <ofxOpticalFlow><Iterations>\r\n12\r\n</Iterations></ofxOpticalFlow>\n"
              "  <Velocity_Arrow>2</Velocity_Arrow>\n"
              "  <Point_Cloud>no</Point_Cloud>\n"
              "</K123456789012>\n");
    SensorPanel sensor;
    const auto out = captureOutput([&] { sensor.panel.loadFromFile(kSerial + "-settings.xml"); });
    EXPECT_EQ(out.err, "");
    // " 50 " loads as 50: the surrounding spaces do not stop the number being read.
    EXPECT_FLOAT_EQ(sensor.settings.intensity.get(), 50.f);
    EXPECT_EQ(sensor.settings.position.get(), ofVec3f(1, 2, 3));
    EXPECT_FLOAT_EQ(sensor.settings.camDot.get(), 0.25f);
    // "\r\n12\r\n" loads as 12.
    EXPECT_EQ(sensor.settings.iterations.get(), 12);
    // A bool from any other number is true; from text that is no number, false.
    EXPECT_TRUE(sensor.settings.velocityArrow.get());
    EXPECT_FALSE(sensor.settings.pointCloud.get());
}

TEST_F(SettingsFiles, Vec3TextWithoutSpacesReadsOnlyTheFirstValue) {
    // Written with commas only, without the ", " separator the writer uses.
    writeFile(path("base-settings.xml"), "<UnknownName><Box_Size>1,2,3</Box_Size></UnknownName>");
    BasePanel base;
    base.panel.loadFromFile("base-settings.xml");
    // Only x is read from "1,2,3"; y and z become 0.
    EXPECT_EQ(base.settings.boxSize.get(), ofVec3f(1, 0, 0));
}

TEST_F(SettingsFiles, SaveMakesFoldersAndSkipsUnwritableFilesSilently) {
    BasePanel base;
    // The missing folders "deep" and "er" are created before writing.
    captureOutput([&] { base.panel.saveToFile("deep/er/base-settings.xml"); });
    EXPECT_EQ(readFile(path("deep/er/base-settings.xml")), kBaseDefaults);

    writeFile(path("plainfile"), "x");
    // "plainfile" is a file, so no folder can be made under it. The save writes nothing and logs
    // nothing beyond the not-found line of its own load.
    const auto out = captureOutput([&] { base.panel.saveToFile("plainfile/base-settings.xml"); });
    EXPECT_EQ(out.err, notFound("plainfile/base-settings.xml"));  // from the load before the write only
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(readFile(path("plainfile")), "x");

    // An absolute name is used as it stands.
    TempDir other;
    // An absolute path ignores the data root set by the fixture.
    captureOutput([&] { base.panel.saveToFile(other.file("abs.xml")); });
    EXPECT_EQ(readFile(other.file("abs.xml")), kBaseDefaults);
}

// A plain TEST, so the data root stays at the value read at start-up.
TEST(SettingsDataFolder, IsDataBesideTheExecutableWhateverTheWorkingDirectory) {
    const std::string expected = ofFilePath::getCurrentExeDir() + "data/";
    EXPECT_EQ(kDefaultDataRoot, expected);
    TempDir elsewhere;
    const auto cwd = std::filesystem::current_path();
    // Changing the working directory must not change how data paths resolve.
    std::filesystem::current_path(elsewhere.path());
    EXPECT_EQ(ofToDataPath("base-settings.xml"), expected + "base-settings.xml");
    // Restores the working directory for the tests that follow.
    std::filesystem::current_path(cwd);
}

TEST(SettingsDocument, EmptyDocumentAndUnnamedNestedGroups) {
    ofXml xml;
    BaseSettings base;
    // Deserialising from a document never parsed returns false and warns about the empty document.
    const auto out = captureOutput([&] { EXPECT_FALSE(ofDeserialize(xml, base.parameters)); });
    EXPECT_EQ(out.out, line(OF_LOG_WARNING, "setTo(): empty document"));

    // An element without content, a nested group without a name and one without entries.
    ofParameterGroup group("Outer");
    ofParameter<std::string> empty("Empty", "");
    // Without a name, the nested group is written as "UnknownName". The group with no entries,
    // like the empty string, is written as an element with nothing inside.
    ofParameterGroup unnamed, hollow("Hollow");
    ofParameter<int> inner("Inner", 1);
    unnamed.add(inner);
    group.add(empty);
    group.add(unnamed);
    group.add(hollow);
    ofSerialize(xml, group);
    EXPECT_EQ(xml.toString(),
              "<Outer>\r\n\t<Empty></Empty>\r\n\t<UnknownName>\r\n\t\t<Inner>1</Inner>\r\n\t</UnknownName>\r\n"
              "\t<Hollow></Hollow>\r\n</Outer>\r\n");
}

// Unknown content of a user's file is written back as read: text mixed with elements stays on
// one line, and nesting far deeper than any settings group, up to the document's bound, neither
// crashes a save nor is cut.
TEST_F(SettingsFiles, SavingWritesBackMixedAndDeeplyNestedContent) {
    // Mixed text and elements, a comment inside <Note>, and a self-closing <y/>, which the save
    // writes back as <y></y>.
    writeFile(path("base-settings.xml"),
              "<UnknownName><Note>a <b>bold</b> word<!--c--></Note><Deep><x><y/></x></Deep></UnknownName>");
    ofParameterGroup group;
    ofParameter<int> size("Top Point Size", 5);
    group.add(size);
    ofxPanel panel;
    // An unnamed group with only Top Point Size. Every other element of the file is unknown to it.
    panel.setup(group, "base-settings.xml");
    captureOutput([&] { panel.saveToFile("base-settings.xml"); });
    EXPECT_EQ(readFile(path("base-settings.xml")),
              "<UnknownName>\r\n"
              "\t<Note>a <b>bold</b> word<!--c--></Note>\r\n"
              "\t<Deep>\r\n\t\t<x>\r\n\t\t\t<y></y>\r\n\t\t</x>\r\n\t</Deep>\r\n"
              "\t<Top_Point_Size>5</Top_Point_Size>\r\n"
              "</UnknownName>\r\n");

    // Mixed content is written on one line however deep; element-only content is indented,
    // so its text grows with the square of the depth and a moderate depth shows the form.
    const int depth = static_cast<int>(ofXml::kMaxDepth) - 2;       // below the root and <m>
    // The root plus this many <b> levels also reaches the bound exactly.
    const int blockDepth = static_cast<int>(ofXml::kMaxDepth) - 1;  // below the root
    std::string text = "<UnknownName><Top_Point_Size>9</Top_Point_Size><m>t";
    for (int k = 0; k < depth; ++k) text += "<a>";
    for (int k = 0; k < depth; ++k) text += "</a>";
    text += "</m>";
    for (int k = 0; k < blockDepth; ++k) text += "<b>";
    for (int k = 0; k < blockDepth; ++k) text += "</b>";
    text += "</UnknownName>";
    writeFile(path("base-settings.xml"), text);
    const auto out = captureOutput([&] {
        panel.loadFromFile("base-settings.xml");
        // Changed between load and save, so the saved file shows 4 in place of the file's 9.
        size = 4;
        panel.saveToFile("base-settings.xml");
    });
    EXPECT_EQ(out.err, "");
    const std::string saved = readFile(path("base-settings.xml"));
    EXPECT_EQ(saved.rfind("<UnknownName>\r\n\t<Top_Point_Size>4</Top_Point_Size>\r\n\t<m>t<a><a>", 0), 0u);
    // The block part is indented one TAB per level down to the innermost element.
    EXPECT_NE(saved.find("\r\n" + std::string(blockDepth, '\t') + "<b></b>\r\n"), std::string::npos);
    ofXml reread;
    // The saved text parses again, so writing did not push any nesting past the bound.
    EXPECT_TRUE(reread.parse(saved));
}

// Malformed and random documents: loading never crashes and a later save still works.
TEST_F(SettingsFiles, LoaderSurvivesMalformedAndRandomFiles) {
    const std::string valid = kSensorDefaults;
    // A fixed seed makes the 400 rounds repeat exactly from run to run.
    std::mt19937 rng(20240611);
    const std::string alphabet = "<>/&;!?-[]\"'= \t\r\nabcK1234567890_.,e+";
    SensorPanel sensor;
    captureOutput([&] {
        // The round number modulo 4 picks the kind of input, so each kind runs 100 times.
        for (int round = 0; round < 400; ++round) {
            std::string text;
            switch (round % 4) {
                case 0: {  // byte flips in a valid file
                    text = valid;
                    // Between 1 and 7 bytes are replaced with random values.
                    for (int k = 0; k < 1 + round % 7; ++k)
                        text[rng() % text.size()] = static_cast<char>(rng() % 256);
                    break;
                }
                case 1: {  // cut off
                    // A prefix of random length, which can be empty.
                    text = valid.substr(0, rng() % valid.size());
                    break;
                }
                case 2: {  // characters from XML's alphabet
                    // Up to 299 characters drawn from the alphabet above.
                    const size_t n = rng() % 300;
                    for (size_t k = 0; k < n; ++k) text += alphabet[rng() % alphabet.size()];
                    break;
                }
                default: {  // deep nesting and large numbers inside a known element
                    // Up to 199 nested flow elements, which may exceed the document's bound.
                    const int depth = static_cast<int>(rng() % 200);
                    // A number too large for int, and later "-1e99" and nan/inf text, inside known
                    // elements.
                    text = "<K123456789012><Median_Size>99999999999999999999</Median_Size>";
                    for (int k = 0; k < depth; ++k) text += "<ofxOpticalFlow>";
                    text += "<Max_Level>-1e99</Max_Level>";
                    for (int k = 0; k < depth; ++k) text += "</ofxOpticalFlow>";
                    text += "<Position>nan, inf, -inf</Position></K123456789012>";
                    break;
                }
            }
            writeFile(path("fuzz.xml"), text);
            sensor.panel.loadFromFile("fuzz.xml");
            // Every 50th round saves over its input. Since 50 is even, these 8 saves all fall on
            // case 0 or case 2.
            if (round % 50 == 0) sensor.panel.saveToFile("fuzz.xml");
        }
    });
    captureOutput([&] { sensor.panel.saveToFile("after.xml"); });
    // After every kind of input, a save still writes a file.
    EXPECT_FALSE(readFile(path("after.xml")).empty());
}

namespace {

// Every serializable value of a group, nested groups included, in their text form.
std::string valuesOf(const ofParameterGroup& group) {
    std::string out;
    for (const auto& p : group) {
        if (!p->isSerializable()) continue;
        // dynamic_cast separates nested groups from plain parameters so it can recurse into them.
        if (auto* sub = dynamic_cast<const ofParameterGroup*>(p.get()))
            out += "{" + valuesOf(*sub) + "}";
        else
            out += p->getName() + "=" + p->toString() + ";";
    }
    return out;
}

}  // namespace

// Saving a loaded file is a fixed point: loading the saved file into a fresh panel gives the same
// values, and saving that panel gives the same bytes, for hand-edited and hostile files alike.
TEST_F(SettingsFiles, SavingALoadedFileIsAFixedPoint) {
    std::string tooDeep = "<UnknownName>";
    // The root is level 1 and the <a> elements fill levels 2 to kMaxDepth, which puts Clip at
    // kMaxDepth + 1.
    for (size_t k = 1; k < ofXml::kMaxDepth; ++k) tooDeep += "<a>";
    tooDeep += "<Clip>0</Clip>";  // one level past the bound
    for (size_t k = 1; k < ofXml::kMaxDepth; ++k) tooDeep += "</a>";
    tooDeep += "</UnknownName>";
    struct Row {
        const char* what;
        bool sensor;  // the sensor's panel, else the base panel
        std::string text;
        const char* error;  // the load's error line, if any
    };
    const Row rows[] = {
        {"whitespace-only text in the group's element", false, "<e>&#9;</e>", nullptr},
        {"hand-emptied group, CR LF", false, "<UnknownName>\r\n</UnknownName>\r\n", nullptr},
        {"hand-emptied nested group", true,
         "<K123456789012>\n\t<Median_Size>7</Median_Size>\n\t<ofxOpticalFlow>\n\t</ofxOpticalFlow>\n</K123456789012>\n",
         nullptr},
        {"whitespace-only text beside a comment or CDATA", false,
         "<UnknownName><Extra>&#32;<!--c--></Extra><Note><![CDATA[x]]>&#10;</Note></UnknownName>", nullptr},
        {"CR inside a value", false, "<UnknownName><Host>a&#13;b</Host><Port>&#13;&#10;</Port></UnknownName>", nullptr},
        {"TAB, LF and CR in attribute values", false,
         "<UnknownName a=\"x&#9;y\" b=\"p&#10;q&#13;r\"><Clip>0</Clip></UnknownName>", nullptr},
        {"hand-edited file, LF", false,
         "<?xml version=\"1.0\"?>\n"
         "<!-- lab machine -->\n"
         "<UnknownName>\n"
         "    <Grpc>1</Grpc>\n"
         "    <Host note=\"the render box\">  10.0.0.7  </Host>\n"
         "    <!-- 5 is too small -->\n"
         "    <Top_Point_Size>9</Top_Point_Size>\n"
         "    <Extra><Inner a=\"1\">x</Inner>\n"
         "    </Extra>\n"
         "</UnknownName>\n",
         nullptr},
        {"hand-edited sensor file, CR LF", true,
         "<K123456789012>\r\n"
         "\t<!-- mounted upside down -->\r\n"
         "\t<Rotation>0, 180, 0</Rotation>\r\n"
         "\r\n"
         "\t<ofxOpticalFlow kind=\"lk\">\r\n"
         "\t\t<Iterations>8</Iterations>\r\n"
         "\t</ofxOpticalFlow>\r\n"
         "</K123456789012>\r\n",
         nullptr},
        {"foreign root", false,
         "<Settings version=\"2\">\n  <!-- from another tool -->\n  <Clip>0</Clip>\n  <Other>\n  </Other>\n</Settings>\n",
         nullptr},
        {"nested one level past the bound", false, tooDeep, "parse error: Elements nested too deeply"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row names the file its panel uses, so the base and sensor rows write different
        // files.
        const std::string file = row.sensor ? kSerial + "-settings.xml" : "base-settings.xml";
        writeFile(path(file), row.text);
        // Fresh panels per row, so no document from an earlier row is held. Both kinds are built
        // even though a row uses only one.
        BasePanel base, freshBase;
        SensorPanel sensor, freshSensor;
        ofxPanel& first = row.sensor ? sensor.panel : base.panel;
        ofxPanel& second = row.sensor ? freshSensor.panel : freshBase.panel;
        const ofParameterGroup& firstValues = row.sensor ? sensor.settings.parameters : base.settings.parameters;
        const ofParameterGroup& secondValues = row.sensor ? freshSensor.settings.parameters : freshBase.settings.parameters;

        const auto loaded = captureOutput([&] { first.loadFromFile(file); });
        // Only the too-deep row expects an error line; every other text must load silently.
        EXPECT_EQ(loaded.err, row.error ? line(OF_LOG_ERROR, row.error) : "");
        captureOutput([&] { first.saveToFile(file); });
        const std::string saved = readFile(path(file));
        // A failed parse empties the held document, so the save writes only the base defaults. The
        // only error row is a base row.
        if (row.error) {
            EXPECT_EQ(saved, kBaseDefaults);
        }

        // A second panel loads the saved text. It must load without error, reach the same values
        // and save the same bytes.
        const auto reloaded = captureOutput([&] { second.loadFromFile(file); });
        EXPECT_EQ(reloaded.err, "");
        EXPECT_EQ(valuesOf(secondValues), valuesOf(firstValues));
        captureOutput([&] { second.saveToFile(file); });
        EXPECT_EQ(readFile(path(file)), saved);
    }
}
