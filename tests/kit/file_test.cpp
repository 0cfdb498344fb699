// The kit's path operations (both separators), whole-file buffers and the data folder.
#include "ofFileUtils.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Either separator ends the folder part, and a mixed path is cut at its last separator of either
// kind. The folder keeps its trailing separator, and a path ending in a separator has an empty
// file name. join adds "/" only when the first part has no trailing separator, and a leading
// backslash counts as absolute.
TEST(FilePath, FolderFileNameAndJoinTreatBothSeparators) {
    EXPECT_EQ(ofFilePath::getEnclosingDirectory("/a/b/c.h"), "/a/b/");
    EXPECT_EQ(ofFilePath::getEnclosingDirectory("\\a\\b\\shaders\\x.comp", false), "\\a\\b\\shaders\\");
    EXPECT_EQ(ofFilePath::getEnclosingDirectory("/a\\b/c", false), "/a\\b/");
    EXPECT_EQ(ofFilePath::getFileName("\\a\\b\\IxIy.comp"), "IxIy.comp");
    EXPECT_EQ(ofFilePath::getFileName("/a/b/"), "");
    EXPECT_EQ(ofFilePath::join("\\a\\b\\", "c.glsl"), "\\a\\b\\c.glsl");
    EXPECT_EQ(ofFilePath::join("/a/b", "c.glsl"), "/a/b/c.glsl");
    EXPECT_TRUE(ofFilePath::isAbsolute("\\a"));
    EXPECT_FALSE(ofFilePath::isAbsolute("a/b"));
    EXPECT_EQ(ofFilePath::getAbsolutePath("/x/y"), "/x/y");
}

// Relative names resolve to the executable's folder plus "data/", and getEnclosingDirectory
// resolves them the same way. Absolute paths are left unchanged.
TEST(DataFolder, RelativePathsResolveBesideTheExecutable) {
    const std::string exeDir = ofFilePath::getCurrentExeDir();
    EXPECT_EQ(ofToDataPath("base-settings.xml"), exeDir + "data/base-settings.xml");
    EXPECT_EQ(ofFilePath::getAbsolutePath("k.xml"), exeDir + "data/k.xml");
    EXPECT_EQ(ofFilePath::getEnclosingDirectory("shaders/a.comp"), exeDir + "data/shaders/");
    EXPECT_EQ(ofToDataPath("/abs/file"), "/abs/file");
}

// The file holds 5 bytes with a NUL at index 2. size() counts all of them, while getText() stops
// at the NUL and gives "ab". A missing path and a folder both read as an empty buffer rather than
// failing.
TEST(Buffer, WholeFileReadAndTextEndsAtFirstNul) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("t.txt"), std::string("ab\0cd", 5));
    const ofBuffer buffer = ofBufferFromFile(dir.file("t.txt"));
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(buffer.getText(), "ab");
    EXPECT_EQ(ofBufferFromFile(dir.file("missing")).size(), 0u);
    EXPECT_EQ(ofBufferFromFile(dir.path()).size(), 0u);  // a folder reads as nothing
}

// Writing through a backslash path creates both missing folders. The file is then readable through
// forward slashes, so backslashes work as separators here.
TEST(Buffer, WriteCreatesFoldersAndBackslashPathsOpen) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "\\sub\\deeper\\f.txt";
    ASSERT_TRUE(ofBufferToFile(path, ofBuffer("xyz", 3)));
    EXPECT_EQ(testsupport::readFile(dir.path() + "/sub/deeper/f.txt"), "xyz");
    EXPECT_EQ(ofBufferFromFile(path).getText(), "xyz");
    EXPECT_TRUE(ofFile::doesFileExist(path));
    EXPECT_TRUE(ofFile::removeFile(path));
    EXPECT_FALSE(ofFile(path).exists());
}

// Bytes that never reach the file (here the device refuses them once they are flushed) are a
// failed write, not a written file.
TEST(Buffer, WriteThatIsRefusedOnFlushFails) {
    // The write check is only meaningful on a system that has /dev/full, so the test stops here if
    // it is absent.
    ASSERT_TRUE(ofFile::doesFileExist("/dev/full"));
    EXPECT_FALSE(ofBufferToFile("/dev/full", ofBuffer("xyz", 3)));
}

}  // namespace
