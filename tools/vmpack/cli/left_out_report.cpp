/*
 * Turns the files a slideshow build cannot use into the lines of one stderr report. GroupUnusable
 * sorts the files into captioned groups. AddGroups prints them in two parts: first the groups
 * whose reason refuses the build, then the ones that were only skipped, each part under its own
 * heading. RefusalAfterReport writes the closing line used when several files stop the build.
 */
#include "left_out_report.h"

namespace {

// The singular only for exactly one, e.g. 1 gives "1 file" and 2 gives "2 files".
std::string Files(size_t count)
{
    return GroupedNumber(count) + (count == 1 ? " file" : " files");
}

// Keeps only the groups whose reason matches refusing, so one call for each kind splits the report
// into its two parts. Files past the names shown collapse into MoreLine's single line.
void AddGroups(const std::vector<UnusableGroup>& groups, bool refusing, std::vector<std::string>* lines)
{
    for (const UnusableGroup& group : groups) {
        if (RefusesBuild(group.reason) != refusing)
            continue;
        lines->push_back("  " + group.caption);
        for (const std::string& file : group.files)
            lines->push_back("      " + file);
        if (group.more != 0)
            lines->push_back("      " + MoreLine(group.more));
    }
}

}  // namespace

std::vector<std::string> LeftOutReport(const std::vector<UnusableFile>& files, bool refused)
{
    std::vector<std::string> lines;
    if (files.empty())
        return lines;
    const std::vector<UnusableGroup> groups = GroupUnusable(files, LEFT_OUT_NAMES_SHOWN);
    const size_t refusing = CountRefusing(files);
    // One file that stops the build is said by the refusal's own line.
    if (refusing != 0 && !(refused && refusing == 1)) {
        lines.push_back("vmpack: build: " + Files(refusing) + " cannot be used" + (refused ? ":" : ", left out:"));
        AddGroups(groups, true, &lines);
    }
    // Skipped files exist whenever not every file refuses. Their heading says "also" only if the
    // refusing part was printed above it. E.g. 3 files, 1 refusing, refused: the first part is
    // dropped, so the heading is the plain "left out:".
    if (refusing != files.size()) {
        lines.push_back(std::string("vmpack: build: ") +
                        (refusing != 0 && !(refused && refusing == 1) ? "also left out:" : "left out:"));
        AddGroups(groups, false, &lines);
    }
    return lines;
}

std::string RefusalAfterReport(const std::vector<UnusableFile>& files)
{
    const size_t refusing = CountRefusing(files);
    // One file is "the file … without it"; several are counted, e.g. 3 gives "leave out the 3
    // files above … without them".
    return "build: nothing was written: leave out the " + (refusing == 1 ? std::string("file") : Files(refusing)) +
           " above, or give --skip-unusable (INI: skip_unusable = yes) to build without " +
           (refusing == 1 ? "it" : "them");
}
