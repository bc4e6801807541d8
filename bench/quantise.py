"""The table bench/quantise prints: per photo, PSNR and time of morvidex --colours=255,
pngquant 255 --nofs (by default, and on one thread: OMP_NUM_THREADS=1) and ImageMagick +dither
-colors 255, with the means. morvidex and pngquant are timed in turns, round by round, so that
both meet the same state of the host. Run by bench/quantise.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy
from PIL import Image
import skimage

PHOTOS = ["astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg", "motorcycle_left.png",
          "hubble_deep_field.jpg", "retina.jpg", "ihc.png"]
RUNS = 3
ONE_THREAD = dict(os.environ, OMP_NUM_THREADS="1")


def shown(levels):
    """6-bit DAC levels as the VGA shows them in 8 bits."""
    return numpy.round(levels.astype(numpy.float64) * 255 / 63)


def psnr(source, picture):
    error = numpy.mean((source.astype(numpy.float64) - picture) ** 2)
    return 99.0 if error == 0 else 10 * numpy.log10(255 ** 2 / error)


def timed(command, env=None):
    """The median time of RUNS runs, in ms."""
    return timed_in_turns([(command, env)])[0]


def timed_in_turns(commands):
    """The median times of RUNS runs of each (command, environment), in ms, the commands run
    one after another in each round, the order turned every round."""
    times = [[] for _ in commands]
    for run in range(RUNS):
        order = list(range(len(commands)))
        order = order[run % len(order):] + order[:run % len(order)]
        for which in order:
            command, env = commands[which]
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=env)
            times[which].append((time.perf_counter() - start) * 1000)
    return [statistics.median(t) for t in times]


def morvidex_command(binary, source_png, work):
    return [binary, "--colours=255", "--format=bin", "--write-palette=" + str(work / "m.pal"),
            "-o", str(work / "m.bin"), str(source_png)]


def pngquant_command(source_png, work):
    return ["pngquant", "--nofs", "--force", "--output", str(work / "q.png"), "255",
            str(source_png)]


def morvidex(binary, source_png, work, ms):
    out, pal = work / "m.bin", work / "m.pal"
    subprocess.run(morvidex_command(binary, source_png, work), check=True)
    data = out.read_bytes()
    width, height = int.from_bytes(data[0:2], "little"), int.from_bytes(data[2:4], "little")
    numbers = numpy.frombuffer(data[4:], dtype=numpy.uint8).reshape(height, width)
    dac = numpy.frombuffer(pal.read_bytes(), dtype=numpy.uint8).reshape(256, 3)
    return shown(dac)[numbers], ms, len({tuple(e) for e in dac[numpy.unique(numbers)]})


def indexed_png(path):
    """A quantiser's PNG as the VGA shows it: each colour cut to its top 6 bits."""
    picture = Image.open(path).convert("RGB")
    rgb = numpy.asarray(picture)
    colours = {tuple(c) for c in (rgb.reshape(-1, 3) >> 2)}
    return shown(rgb >> 2), len(colours)


def pngquant(source_png, work, ms):
    subprocess.run(pngquant_command(source_png, work), check=True)
    picture, distinct = indexed_png(work / "q.png")
    return picture, ms, distinct


def imagemagick(source_png, work):
    out = work / "i.png"
    ms = timed(["/usr/bin/convert-im6.q16", str(source_png), "+dither", "-colors", "255",
                "PNG8:" + str(out)])
    picture, distinct = indexed_png(out)
    return picture, ms, distinct


def main():
    binary = sys.argv[1]
    data = Path(skimage.data_dir)
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        for name in PHOTOS:
            source = numpy.asarray(Image.open(data / name).convert("RGB"))
            source_png = work / (Path(name).stem + ".png")
            Image.fromarray(source).save(source_png)
            m_ms, q_ms, q1_ms = timed_in_turns([
                (morvidex_command(binary, source_png, work), None),
                (pngquant_command(source_png, work), None),
                (pngquant_command(source_png, work), ONE_THREAD)])
            results = [morvidex(binary, source_png, work, m_ms),
                       pngquant(source_png, work, q_ms), imagemagick(source_png, work)]
            rows.append((Path(name).stem, source.shape[1], source.shape[0],
                         psnr(source, shown(source >> 2)),
                         [(psnr(source, picture), ms, distinct)
                          for picture, ms, distinct in results], q1_ms))
    print()
    print("| photo | size | 6-bit, no limit dB | morvidex dB | morvidex ms | pngquant dB |"
          " pngquant ms | pngquant 1 thread ms | pngquant VGA colours | ImageMagick dB |"
          " ImageMagick ms | morvidex / pngquant 1 thread | at most 0.1 |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for name, width, height, limit, results, one in rows:
        (m, mt, _), (q, qt, qd), (i, it, _) = results
        print("| %s | %dx%d | %.2f | %.2f | %.1f | %.2f | %.1f | %.1f | %d | %.2f | %.1f | %.3f"
              " | %s |" % (name, width, height, limit, m, mt, q, qt, one, qd, i, it, mt / one,
                           "met" if mt / one <= 0.1 else "not met"))
    mean = lambda values: sum(values) / len(values)
    column = lambda tool, field: mean([r[4][tool][field] for r in rows])
    print("| mean | | %.2f | %.2f | %.1f | %.2f | %.1f | %.1f | | %.2f | %.1f | | |"
          % (mean([r[3] for r in rows]), column(0, 0), column(0, 1), column(1, 0), column(1, 1),
             mean([r[5] for r in rows]), column(2, 0), column(2, 1)))
    ratios = [r[4][0][1] / r[4][1][1] for r in rows]
    single = [r[4][0][1] / r[5] for r in rows]
    print("\nmorvidex time / pngquant time: mean %.2f, worst %.2f" % (mean(ratios), max(ratios)))
    print("morvidex time / pngquant time on one thread: mean %.3f, worst %.3f (target at most 0.1:"
          " %s)" % (mean(single), max(single), "met" if max(single) <= 0.1 else "not met"))


if __name__ == "__main__":
    main()
