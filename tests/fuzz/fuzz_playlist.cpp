// Any bytes as the slideshow's data file: the reader the saver and
// vmpack list share, and the listing made from it. What it accepts holds
// only names the saver may open, and writing it again reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/playlist.h"
#include "slideshow/playlist_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Playlist playlist = ParsePlaylist(size == 0 ? nullptr : text, size);
    PlaylistListing(std::string(text, size), "Show.dat", {"FILE0001.PNG", "JUK_0002.WAV"});
    if (playlist.status != PLAYLIST_OK && playlist.status != PLAYLIST_NO_PICTURES)
        return 0;
    for (const std::vector<std::string>* names : {&playlist.pictures, &playlist.sounds})
        for (const std::string& name : *names)
            if (!IsPlaylistName(name))
                __builtin_trap();
    std::string again = WritePlaylist(playlist.settings, playlist.pictures, playlist.sounds, playlist.titles);
    Playlist reread = ParsePlaylist(again.data(), again.size());
    const SlideshowSettings& a = playlist.settings;
    const SlideshowSettings& b = reread.settings;
    if (reread.pictures != playlist.pictures || reread.sounds != playlist.sounds || reread.titles != playlist.titles ||
        b.seconds != a.seconds || b.fade != a.fade || b.sound != a.sound || b.randomOrder != a.randomOrder ||
        b.portrait != a.portrait || b.screens != a.screens || b.caption != a.caption || b.motion != a.motion)
        __builtin_trap();
    return 0;
}
