#include "build_manifest.h"

#include <ini.h>

#include <cstdlib>
#include <cstring>

bool ParseMediaSpec(const std::string& spec, MediaInput* media, std::string* error)
{
    size_t first = spec.find(',');
    media->path = spec.substr(0, first);
    media->suffix = DefaultMediaSuffix(media->path);
    media->kindMarker = '_';
    if (first == std::string::npos)
        return true;
    size_t second = spec.find(',', first + 1);
    media->suffix = spec.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second == std::string::npos)
        return true;
    std::string kind = spec.substr(second + 1);
    if (kind == "juk_")
        media->kindMarker = '_';
    else if (kind == "juke")
        media->kindMarker = 0;
    else if (kind == "file")
        media->kindMarker = ' ';
    else {
        *error = "media kind \"" + kind + "\" is not one of juk_, juke, file";
        return false;
    }
    return true;
}

EncodeLevel ParseLevel(const std::string& level, bool* ok)
{
    *ok = true;
    if (level == "fast")
        return ENCODE_FAST;
    if (level == "normal")
        return ENCODE_NORMAL;
    *ok = level == "best";
    return ENCODE_BEST;
}

namespace {

struct Loading {
    std::string folder;
    BuildOptions* options;
    std::string error;
};

std::string Resolve(const Loading& l, const char* value)
{
    if (value[0] == '/' || l.folder.empty())
        return value;
    return l.folder + "/" + value;
}

int OnValue(void* user, const char* section, const char* name, const char* value)
{
    Loading* l = static_cast<Loading*>(user);
    BuildOptions& o = *l->options;
    std::string s = section, n = name;
    if (s == "media" && n == "file") {
        MediaInput media;
        if (!ParseMediaSpec(value, &media, &l->error))
            return 0;
        media.path = Resolve(*l, media.path.c_str());
        o.media.push_back(media);
        return 1;
    }
    if (s != "package") {
        l->error = "unknown section or key [" + s + "] " + n;
        return 0;
    }
    if (n == "stub") o.stubPath = Resolve(*l, value);
    else if (n == "output") o.outputPath = Resolve(*l, value);
    else if (n == "name") o.name = value;
    else if (n == "licence" || n == "license") o.licencePath = Resolve(*l, value);
    else if (n == "saver") o.screenSaverPath = Resolve(*l, value);
    else if (n == "data") o.dataPath = Resolve(*l, value);
    else if (n == "uninstaller") o.uninstallerPath = Resolve(*l, value);
    else if (n == "media_base") {
        char* end = nullptr;
        long base = std::strtol(value, &end, 10);
        if (end == value || *end != '\0' || base < 0 || base > 65535) {
            l->error = "media_base must be a number from 0 to 65535";
            return 0;
        }
        o.mediaNumberBase = static_cast<uint16_t>(base);
    } else if (n == "level") {
        bool ok;
        o.level = ParseLevel(value, &ok);
        if (!ok) {
            l->error = "level must be fast, normal or best";
            return 0;
        }
    } else if (n == "store") {
        o.storeRaw = std::strcmp(value, "true") == 0 || std::strcmp(value, "yes") == 0 || std::strcmp(value, "1") == 0;
    } else {
        l->error = "unknown key \"" + n + "\" in [package]";
        return 0;
    }
    return 1;
}

}  // namespace

bool LoadBuildManifest(const std::string& path, BuildOptions* options, std::string* error)
{
    Loading l;
    size_t slash = path.find_last_of('/');
    l.folder = slash == std::string::npos ? "" : path.substr(0, slash);
    l.options = options;
    int line = ini_parse(path.c_str(), OnValue, &l);
    if (line < 0) {
        *error = path + ": cannot be read";
        return false;
    }
    if (line > 0) {
        *error = path + ":" + std::to_string(line) + ": " + (l.error.empty() ? "not a valid INI line" : l.error);
        return false;
    }
    return true;
}
