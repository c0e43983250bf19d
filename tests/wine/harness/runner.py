"""Finds the tests of the suites, runs them one after another and reports:
a line for each test as it ends, with its failures at once (a long run is
watched), then the ten slowest tests and the count of checks.

A suite is a file of tests on one topic in the suites folder, named
NN_topic.py: the suites run in the order of their names, and each suite's
tests in the order they are written."""
import importlib
import os
import time

TESTS = []


def test(function):
    """Marks a suite's function as a test; it is given a Context."""
    TESTS.append(function)
    return function


class Checks:
    def __init__(self):
        self.passed = 0
        self.failures = []
        self.current = ""

    def expect(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failures.append("%s: %s" % (self.current, what))
        return condition


class Context:
    def __init__(self, host, builder, checks, helpers):
        self.host = host
        self.packages = builder
        self.checks = checks
        self.helpers = helpers

    def expect(self, condition, what):
        return self.checks.expect(condition, what)

    def prefix(self, name):
        return self.host.new_prefix(name)


def discover(folder, package):
    """The tests of every suite in folder (the package of that name), in the
    order they run."""
    for name in sorted(os.listdir(folder)):
        if name.endswith(".py") and name[:1].isdigit():
            importlib.import_module("%s.%s" % (package, name[:-3]))
    seen = set()
    for function in TESTS:
        # --only names tests, so a name may be given to one test only.
        if function.__name__ in seen:
            raise ValueError("two tests are named %s" % function.__name__)
        seen.add(function.__name__)
    return list(TESTS)


def selected(tests, only):
    """The tests named in only (all of them when it is empty), in their order."""
    return [function for function in tests if not only or function.__name__ in only]


def run(tests, ctx):
    """Runs each test with its checks named after it; one that raises is a
    failure and does not stop the others. The prefixes a test made go
    after it. The (seconds, name) of each test."""
    checks = ctx.checks
    times = []
    for function in tests:
        checks.current = function.__name__
        started = time.monotonic()
        failures = len(checks.failures)
        try:
            function(ctx)
        except Exception as error:  # one broken test must not hide the others
            checks.failures.append("%s: %s: %s" % (function.__name__, type(error).__name__, str(error)[:300]))
        ctx.host.drop_prefixes()
        times.append((time.monotonic() - started, function.__name__))
        print("%-50s %s  %.0f s" % (function.__name__, "ok" if len(checks.failures) == failures else "FAILED",
                                    times[-1][0]), flush=True)
        # Said at once, not only at the end: a long run is watched.
        for failure in checks.failures[failures:]:
            print("    " + failure, flush=True)
    return times


def report(times, checks):
    """Prints the slowest tests, every failure and the count of checks; the
    run's exit status."""
    if times:
        print("the ten slowest tests:")
        for seconds, name in sorted(times, reverse=True)[:10]:
            print("  %-48s %5.0f s" % (name, seconds))
        print("all %d tests: %.0f s" % (len(times), sum(seconds for seconds, _ in times)))
    for failure in checks.failures:
        print("FAIL:", failure)
    print("%d checks passed, %d failed" % (checks.passed, len(checks.failures)))
    return 1 if checks.failures else 0
