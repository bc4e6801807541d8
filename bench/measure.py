#!/usr/bin/env python3
"""Times morvidex against the floor on the benchmark images and prints one table. The floor
is the larger of cp of the input and cp of a file the size of the output, each to a new file
in the same directory in the same run: the converter must at least read its input and write
its bytes. A tighter floor is bench/floor, which maps the input and reads every cache line of
it on all cores, then writes a file of the output's size into space set aside and renames it;
the ratio to it is given too. The PNG rows are also held against bench/png_floor (the file
read, its chunks' checksums checked, the image data inflated by libdeflate in one call, the
rows unfiltered in plain C). The converter, the baseline where one is given and every floor
are timed in one loop, round by round, the order rotated every round. Called by bench/run;
the arguments are the morvidex binary, the image generator, the floor program, the PNG floor
and a scratch directory, and optionally an earlier morvidex binary to time in the same run
(its include files must be byte for byte the same)."""
import os
import statistics
import subprocess
import sys
import time

RUNS = 9

IMAGES = [  # name, width, height, colours, kind
    ("icon16", 16, 16, 12, "raw24"),
    ("s1024c255", 1024, 1024, 255, "raw24"),
    ("s4096c255", 4096, 4096, 255, "raw24"),
    ("s2048c12", 2048, 2048, 12, "raw24"),
    ("s2048c255", 2048, 2048, 255, "raw24"),
    ("r4096c200", 4096, 4096, 200, "rle32"),
    ("p4096c255", 4096, 4096, 255, "png-rgb"),
    ("a4096c255", 4096, 4096, 255, "png-rgba"),
    ("w4096c255", 4096, 4096, 255, "png-rgb16"),
    ("i4096c255", 4096, 4096, 255, "png-indexed"),
]


def timed(command, cwd, before=None):
    """Median wall time of RUNS runs after one warm-up."""
    times = []
    for run in range(RUNS + 1):
        if before:
            before()
        start = time.perf_counter()
        status = subprocess.call(command, cwd=cwd, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if status != 0:
            sys.exit("failed: %s" % " ".join(command))
        if run > 0:
            times.append(elapsed)
    return statistics.median(times)


def timed_in_turns(commands, cwd):
    """Median wall times of (command, before) pairs, RUNS runs each after a warm-up round, all
    run one after another in every round, the order rotated every round, so that all meet the
    same state of the host."""
    times = [[] for _ in commands]
    for run in range(RUNS + 1):
        shift = run % len(commands)
        for which in list(range(len(commands)))[shift:] + list(range(len(commands)))[:shift]:
            command, before = commands[which]
            before()
            start = time.perf_counter()
            status = subprocess.call(command, cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start
            if status != 0:
                sys.exit("failed: %s" % " ".join(command))
            if run > 0:
                times[which].append(elapsed)
    return [statistics.median(t) for t in times]


def peak_memory(command, cwd, before):
    """Peak resident memory (KiB) of one run, from the system's accounting of the child.
    GNU time forks a small process of its own, so the figure is the converter's alone."""
    before()
    report = os.path.join(cwd, "time.report")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1])


def remove(path):
    def action():
        if os.path.exists(path):
            os.remove(path)
    return action


def main():
    morvidex, generator, floor, png_floor, scratch = sys.argv[1:6]
    baseline = sys.argv[6] if len(sys.argv) > 6 else None
    png_rows = []
    rows = []
    before = {}
    for name, width, height, colours, kind in IMAGES:
        tga = os.path.join(scratch, name + (".png" if kind.startswith("png") else ".tga"))
        subprocess.run([generator, tga, str(width), str(height), str(colours), kind], check=True)
        inc = os.path.join(scratch, name[:8] + ".inc")
        copy = os.path.join(scratch, name + ".copy")
        # Each writes a new file: the old output and the old copy are removed before each run.
        source = os.path.basename(tga)
        # The size of the output, for the floors: from one run before the timing.
        remove(inc)()
        subprocess.run([morvidex, source], cwd=scratch, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        sized = os.path.join(scratch, name + ".sized")
        with open(sized, "wb") as f:
            f.write(os.urandom(os.path.getsize(inc)))
        # The converter, the baseline and every floor in one rotated loop.
        commands = [([morvidex, source], remove(inc)),
                    (["cp", source, name + ".copy"], remove(copy)),
                    (["cp", name + ".sized", name + ".copy"], remove(copy)),
                    ([floor, source, name + ".copy", str(os.path.getsize(inc))], remove(copy))]
        if kind.startswith("png"):
            commands.append(([png_floor, source], lambda: None))
        if baseline:
            commands.append(([baseline, source], remove(inc)))
        times = timed_in_turns(commands, scratch)
        tool, floor_in, floor_out, floor_least = times[:4]
        if kind.startswith("png"):
            png_rows.append((name, kind, tool, times[4]))
        if baseline:
            before[name] = times[-1]
        os.remove(sized)
        peak = peak_memory([morvidex, source], scratch, remove(inc))
        out_mb = os.path.getsize(inc) / 1e6
        if baseline:
            with open(inc, "rb") as f:
                ours = f.read()
            remove(inc)()
            subprocess.run([baseline, source], cwd=scratch, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(inc, "rb") as f:
                if f.read() != ours:
                    sys.exit("the baseline writes other bytes for " + name)
        rows.append((name, width * height, colours, kind, tool, max(floor_in, floor_out), peak,
                     os.path.getsize(tga), out_mb, floor_in, floor_out, floor_least))
    print("| image | kind | pixels | colours | morvidex ms | cp input ms | cp output-size ms"
          " | bench/floor ms | ratio to floor | ratio to cp input | ratio to bench/floor"
          " | peak RSS MiB | input MiB | output MB/s |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for (name, pixels, colours, kind, tool, floor_cp, peak, size, out_mb, floor_in,
         floor_out, floor_least) in rows:
        print("| %s | %s | %d | %d | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f | %.1f | %.1f"
              " | %.0f |" % (
                  name, kind, pixels, colours, tool * 1e3, floor_in * 1e3, floor_out * 1e3,
                  floor_least * 1e3, tool / floor_cp, tool / floor_in, tool / floor_least,
                  peak / 1024, size / 1048576, out_mb / tool))
    by_name = {r[0]: r for r in rows}
    per_pixel = lambda r: r[4] / r[1]
    if baseline:
        print()
        print("| image | baseline ms | morvidex ms | speed-up | baseline to floor | morvidex to floor"
              " | baseline to bench/floor | morvidex to bench/floor |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|")
        for r in rows:
            print("| %s | %.1f | %.1f | %.2fx | %.2f | %.2f | %.2f | %.2f |" % (
                r[0], before[r[0]] * 1e3, r[4] * 1e3, before[r[0]] / r[4], before[r[0]] / r[5],
                r[4] / r[5], before[r[0]] / r[11], r[4] / r[11]))
    print()
    print("2048x2048, 255 vs 12 colours: %.2fx" % (by_name["s2048c255"][4] / by_name["s2048c12"][4]))
    print("time per pixel, 4096x4096 vs 1024x1024: %.2fx" % (
        per_pixel(by_name["s4096c255"]) / per_pixel(by_name["s1024c255"])))
    if baseline:
        print("baseline: 255 vs 12 colours %.2fx, time per pixel 4096 vs 1024 %.2fx" % (
            before["s2048c255"] / before["s2048c12"],
            (before["s4096c255"] / (4096 * 4096)) / (before["s1024c255"] / (1024 * 1024))))
    print("4096x4096 255 colours, PNG RGB vs raw TGA: %.2fx, PNG indexed vs raw TGA: %.2fx" % (
        by_name["p4096c255"][4] / by_name["s4096c255"][4],
        by_name["i4096c255"][4] / by_name["s4096c255"][4]))
    print()
    print("| image | kind | morvidex ms | PNG floor ms | ratio | at most 1.3 |")
    print("|---|---|---:|---:|---:|---|")
    for name, kind, png_tool, png_least in png_rows:
        ratio = png_tool / png_least
        print("| %s | %s | %.1f | %.1f | %.2f | %s |" % (
            name, kind, png_tool * 1e3, png_least * 1e3, ratio, "met" if ratio <= 1.3 else "not met"))
    print()
    print("| image | mode | morvidex ms | default mode ms | ratio |")
    print("|---|---|---:|---:|---:|")
    for name in ("s4096c255", "r4096c200"):
        row = by_name[name]
        source = name + ".tga"
        inc = os.path.join(scratch, name[:8] + ".inc")
        pal = os.path.join(scratch, name + ".pal")
        subprocess.run([morvidex, "--write-palette=" + pal, source], cwd=scratch, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The DAC written holds entry k at number k: with no offset, the numbers the
        # default mode writes.
        for mode in (["--palette=" + pal], ["--shared-palette"]):
            t = timed([morvidex] + mode + [source], scratch, remove(inc))
            print("| %s | %s | %.1f | %.1f | %.2f |" % (
                name, mode[0].split("=")[0], t * 1e3, row[4] * 1e3, t / row[4]))
    big = by_name["s4096c255"]
    print("4096x4096 raw peak memory over the input: %.1f MiB" % (big[6] / 1024 - big[7] / 1048576))


if __name__ == "__main__":
    main()
