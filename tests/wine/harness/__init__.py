"""The harness the Wine suites run in, apart from the tests themselves:
wine_env starts Xvfb, Wine sessions and prefixes, presses keys and takes
screenshots under limits that only catch a hang; runner finds the suites'
tests, runs them and reports; packages builds the installers they run;
screen reads the virtual screen back; installation and slideshow hold
what several suites share about an installed screen saver."""
