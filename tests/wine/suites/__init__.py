"""The end-to-end tests, one file per topic, run in the order of the files'
names (see harness/runner.py)."""
