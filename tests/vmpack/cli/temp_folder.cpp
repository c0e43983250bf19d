/*
 * Hands out fresh folders made by mkdtemp and keeps each path in one process-wide list; a gtest
 * listener empties that list after every test and deletes each listed folder with all it holds.
 */
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

namespace {

std::vector<std::string>& Made()
{
    static std::vector<std::string> folders;
    return folders;
}

struct RemoveWhenTestEnds : testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        for (const std::string& folder : Made()) {
            // Removal errors are ignored, so a folder the test already deleted does not fail the
            // run.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        Made().clear();
    }
};

// Appending during static initialisation registers the listener before any test starts; gtest owns
// it from then on.
const bool kListening = (testing::UnitTest::GetInstance()->listeners().Append(new RemoveWhenTestEnds), true);

}  // namespace

std::string MakeTempFolder(const char* prefix)
{
    (void)kListening;
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        ADD_FAILURE() << "cannot make " << pattern;
    Made().push_back(pattern);
    return pattern;
}
