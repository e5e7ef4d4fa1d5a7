#!/usr/bin/env bash
# The open-ended search, outside the test command: the randomised tests with fresh seeds and
# every fuzz target fuzzing for a time from a fresh seed, for as long as one likes. The test
# command checks only the fixed seeds and fixed fuzz runs kept in the tree; what this finds goes
# there once it is mended. Each finding is printed with its seed or input and how to add it.
#   scripts/explore.sh [MINUTES]    (60 by default)
# Two lanes run side by side, one core each: the fuzz targets one after another, each for an
# equal share of the time, and the randomised tests round after round, each round with a seed of
# its own. VELNOR_EXPLORE_BUILD names the build the randomised tests run in (build/sanitize,
# under AddressSanitizer + UndefinedBehaviorSanitizer, by default; scripts/test.sh makes it); the
# fuzz targets are built in build/fuzz as the test command builds them. What the search leaves
# (logs, finds, crash inputs) goes to build/explore.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
[[ $minutes =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [MINUTES]" >&2; exit 2; }
build=${VELNOR_EXPLORE_BUILD:-build/sanitize}
out=build/explore
mkdir -p "$out"
deadline=$(($(date +%s) + minutes * 60))

if [[ ! -d $build ]]; then
  scripts/build.sh "$build" -DVELNOR_BUILD_TESTS=ON -DVELNOR_SANITIZE=ON
fi
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELNOR_WERROR=ON -DVELNOR_BUILD_FUZZ=ON -DVELNOR_SANITIZE=ON >/dev/null
cmake --build build/fuzz --target velnor_fuzz_targets >/dev/null
# The corpora that the fuzz runs read are written by tests of their own.
(cd build/fuzz && ctest -L fuzz -R '_corpus' >/dev/null)

fresh_seed() { od -An -N4 -tu4 /dev/urandom | tr -d ' '; }
finding() { echo "FINDING: $*" | tee -a "$out/findings.txt"; }

# The randomised tests: every gtest whose body takes its seeds from test_seeds(), found in the
# sources, with the file that keeps its list.
random_tests=$(python3 - <<'PY'
import pathlib, re
for path in sorted(pathlib.Path("tests").rglob("*.cpp")):
    text = path.read_text(errors="replace")
    tests = [(m.start(), f"{m.group(1)}.{m.group(2)}")
             for m in re.finditer(r"^TEST(?:_F)?\((\w+), (\w+)\)", text, re.M)]
    for use in re.finditer(r"test_seeds\(\{", text):
        owner = [name for start, name in tests if start < use.start()]
        if owner:
            print(owner[-1], path)
PY
)

seeds_lane() {
  local round=0
  while (($(date +%s) < deadline)); do
    round=$((round + 1))
    while read -r test file; do
      (($(date +%s) < deadline)) || break
      local seed
      seed=$(fresh_seed)
      if ! (cd "$build" && VELNOR_TEST_SEED=$seed ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
              UBSAN_OPTIONS=print_stacktrace=1 ctest --no-tests=error --output-on-failure -R "^${test}\$") \
              </dev/null >"$out/seed-$test-$seed.log" 2>&1; then
        finding "$test fails with seed $seed (log $out/seed-$test-$seed.log). Replay:" \
          "VELNOR_TEST_SEED=$seed ctest -R '^$test\$' in $build; once mended, add ${seed}u to" \
          "the test_seeds({...}) list of $test in $file"
      else
        rm -f "$out/seed-$test-$seed.log"
      fi
    done <<<"$random_tests"
    echo "seeds: round $round done"
  done
}

# Every fuzz run of the test command, as ctest has it, fuzzing for its share of the time from a
# fresh seed instead of for its fixed runs, into a finds directory of its own.
fuzz_lane() {
  (cd build/fuzz && ctest -L fuzz --show-only=json-v1) >"$out/fuzz-runs.json"
  python3 - "$out" "$deadline" <<'PY'
import json, os, re, subprocess, sys, time
out, deadline = os.path.abspath(sys.argv[1]), int(sys.argv[2])
with open(os.path.join(out, "fuzz-runs.json")) as listed:
    tests = json.load(listed)["tests"]
runs = [t for t in tests
        if any(arg.startswith("-runs=") for arg in t.get("command") or [])]
for index, test in enumerate(runs):
    name, command = test["name"], test["command"]
    share = max(1, (deadline - int(time.time())) // (len(runs) - index))
    seed = int.from_bytes(os.urandom(4), "little") or 1
    finds = os.path.join(out, name + "-finds")
    os.makedirs(finds, exist_ok=True)
    args = [command[0], f"-seed={seed}", f"-max_total_time={share}"]
    for arg in command[1:]:
        if arg.startswith(("-runs=", "-seed=")):
            continue
        if arg.startswith("-artifact_prefix="):
            arg = f"-artifact_prefix={out}/{name}-"
        elif arg.endswith("/" + name + "-finds"):
            arg = finds
        args.append(arg)
    env = dict(os.environ)
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            env.update(item.split("=", 1) for item in prop["value"])
    committed = next((a for a in command if "/fuzz/corpus/" in a), None)
    corpus = os.path.relpath(committed) if committed else "fuzz/corpus/" + name
    log = os.path.join(out, f"{name}-{seed}.log")
    print(f"fuzz: {name} for {share}s from seed {seed}", flush=True)
    with open(log, "w") as sink:
        result = subprocess.run(args, stdout=sink, stderr=subprocess.STDOUT, env=env)
    text = open(log, errors="replace").read()
    executed = re.findall(r"stat::number_of_executed_units: *(\d+)", text)
    print(f"fuzz: {name}: {executed[-1] if executed else '?'} inputs run", flush=True)
    if result.returncode != 0:
        written = re.findall(r"Test unit written to (\S+)", text)
        unit = written[-1] if written else "INPUT (see the log)"
        line = (f"FINDING: {name} from seed {seed} stopped on {unit} (log {log}). Replay: "
                f"{command[0]} {unit}; once mended, copy it into {corpus}/ (named by its "
                f"sha1sum) and commit it")
        print(line, flush=True)
        with open(os.path.join(out, "findings.txt"), "a") as findings:
            findings.write(line + "\n")
PY
}

: >"$out/findings.txt"
seeds_lane &
seeds_pid=$!
fuzz_lane
wait "$seeds_pid"
echo "explore: $(grep -c . "$out/findings.txt" || true) findings in $out/findings.txt"
