/* Resource numbers of the settings dialog, shared with its template. */
#pragma once

#define IDD_SETTINGS 200
#define IDC_SECONDS 1001
#define IDC_FADE 1002
#define IDC_SOUND 1003
#define IDC_RANDOM 1004
#define IDC_PACKAGE_DEFAULTS 1005
#define IDC_PORTRAIT 1006
#define IDC_SCREENS 1007
#define IDC_CAPTION 1008
#define IDC_MOTION 1009
