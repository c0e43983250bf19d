// The sizes the studio shows before a build: the plan's installed names,
// the installed size with the data file the plan writes (titles and all),
// and the installer's estimated size.
#include <gtest/gtest.h>

#include "format/constants.h"
#include "format/playlist.h"
#include "slideshow/installer_estimate.h"

TEST(InstallerEstimate, PlansNamesAndSizesAsTheBuildWould)
{
    const std::vector<PlannedFile> pictures = {{"trip/Harbour at dawn.jpg", 100000}, {"scan.bmp", 200000}};
    const std::vector<PlannedFile> sounds = {{"rain.wav", 50000}, {"song.mp3", 30000}};
    SlideshowSettings settings;
    settings.caption = CAPTION_NAME;
    SlideshowPrograms programs;
    programs.stub = 40000;
    programs.saver = 60000;
    programs.uninstaller = 20000;
    InstallerEstimate estimate = EstimateSlideshowInstaller(pictures, sounds, settings, 1, programs);

    EXPECT_EQ(estimate.installed[0], (std::vector<std::string>{"FILE0001.JPG", "FILE0002.BMP"}));
    EXPECT_EQ(estimate.installed[1], (std::vector<std::string>{"JUK_0003.WAV", "JUK_0004.MP3"}));
    // The data file is the plan's, with each picture's caption title.
    const std::string data = WritePlaylist(settings, estimate.installed[0], estimate.installed[1],
                                           {"Harbour at dawn", "scan"});
    EXPECT_NE(data.find("title.FILE0001.JPG=Harbour at dawn"), std::string::npos);
    EXPECT_EQ(estimate.installedSize, 60000u + 20000 + 100000 + 200000 + 50000 + 30000 + data.size());
    // The programs at about half, BMP and WAV at what they usually keep,
    // the compressed kinds whole, and a record for each file.
    const double expected = 40000 + 0.52 * 80000 + 4096 + (100000 + RECORD_SIZE) + (0.55 * 200000 + RECORD_SIZE) +
                            (0.55 * 50000 + RECORD_SIZE) + (30000 + RECORD_SIZE);
    EXPECT_DOUBLE_EQ(estimate.installerSize, expected);
}

// A file whose extension no installed name can carry has no name (the
// build says why); the others keep their numbers.
TEST(InstallerEstimate, AFileTheBuildRefusesHasNoName)
{
    InstallerEstimate estimate = EstimateSlideshowInstaller(
        {{"one.jpg", 10}, {"two.j\xC3\xA9g", 10}, {"three.png", 10}}, {}, SlideshowSettings(), 1, SlideshowPrograms());
    EXPECT_EQ(estimate.installed[0], (std::vector<std::string>{"FILE0001.JPG", "", "FILE0003.PNG"}));
    EXPECT_TRUE(estimate.installed[1].empty());
}
