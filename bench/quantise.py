"""The table bench/quantise prints: per photo, PSNR and time of morvidex --colours=255,
pngquant 255 --nofs (by default, and on one thread: OMP_NUM_THREADS=1) and ImageMagick +dither
-colors 255, with the means. morvidex and pngquant are timed in turns, round by round, so that
both meet the same state of the host. Then the dithered modes: SSIM, PSNR after a Gaussian blur of
sigma 1 and off-hue pixels of morvidex's Floyd-Steinberg and ordered dithering and of pngquant's
own. Run by bench/quantise.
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
import scipy.ndimage
import skimage
from skimage.metrics import structural_similarity

PHOTOS = ["astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg", "motorcycle_left.png",
          "hubble_deep_field.jpg", "retina.jpg", "ihc.png"]
RUNS = 9  # the host moves by a fifth from one minute to the next; a median of 3 moves with it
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


def morvidex_command(binary, source_png, work, dither=None, colours=255):
    return [binary, "--colours=%d" % colours] + (["--dither=" + dither] if dither else []) + [
        "--format=bin", "--write-palette=" + str(work / "m.pal"), "-o", str(work / "m.bin"),
        str(source_png)]


def pngquant_command(source_png, work):
    return ["pngquant", "--nofs", "--force", "--output", str(work / "q.png"), "255",
            str(source_png)]


def morvidex(binary, source_png, work, ms, dither=None):
    out, pal = work / "m.bin", work / "m.pal"
    subprocess.run(morvidex_command(binary, source_png, work, dither), check=True)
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


def ssim(source, picture):
    return structural_similarity(source.astype(numpy.float64), picture, channel_axis=2,
                                 data_range=255)


def blurred_psnr(source, picture):
    """PSNR after a Gaussian blur of sigma 1 of both: the error the eye sees from a step back,
    where a dither's pattern has merged."""
    blur = lambda p: scipy.ndimage.gaussian_filter(p.astype(numpy.float64), sigma=(1, 1, 0))
    return psnr(blur(source), blur(picture))


def off_hue(source, picture):
    """Pixels whose red less green or green less blue, as the VGA shows them, is more than 20
    of 255 from the source's: the speckle of a hue the source does not have."""
    s, p = source.astype(numpy.int32), picture.astype(numpy.int32)
    rg = numpy.abs((p[..., 0] - p[..., 1]) - (s[..., 0] - s[..., 1]))
    gb = numpy.abs((p[..., 1] - p[..., 2]) - (s[..., 1] - s[..., 2]))
    return int(numpy.count_nonzero((rg > 20) | (gb > 20)))


def dithered(binary, source, source_png, work):
    """SSIM, blurred PSNR and off-hue pixels of morvidex's Floyd-Steinberg and ordered dither,
    of pngquant's own dithering (its default) and of morvidex's search, with the search's time
    (ms, the median of RUNS runs)."""
    results = []
    for dither in ("floyd-steinberg", "ordered"):
        picture, _, _ = morvidex(binary, source_png, work, 0, dither)
        results.append(picture)
    search_ms = timed(morvidex_command(binary, source_png, work, "search"))
    subprocess.run(["pngquant", "--force", "--output", str(work / "d.png"), "255",
                    str(source_png)], check=True)
    results.append(indexed_png(work / "d.png")[0])
    results.append(morvidex(binary, source_png, work, 0, "search")[0])
    return [(ssim(source, p), blurred_psnr(source, p), off_hue(source, p)) for p in results] + [
        search_ms]


def imagemagick(source_png, work):
    out = work / "i.png"
    ms = timed(["/usr/bin/convert-im6.q16", str(source_png), "+dither", "-colors", "255",
                "PNG8:" + str(out)])
    picture, distinct = indexed_png(out)
    return picture, ms, distinct


def sky():
    """A 320x200 sky with a sun: a gradient of blues and a glow around (240, 60) whose few
    colours a small palette leaves far apart."""
    y, x = numpy.mgrid[0:200, 0:320].astype(numpy.float64)
    gradient = numpy.stack([20 + 130 * y / 200, 40 + 150 * y / 200, 120 + 120 * y / 200], -1)
    glow = (numpy.clip(1 - numpy.hypot(x - 240, y - 60) / 90, 0, 1) ** 2)[..., None]
    picture = gradient * (1 - glow) + numpy.array([255, 240, 180]) * glow
    return numpy.clip(numpy.round(picture), 0, 255).astype(numpy.uint8)


def banding(binary, work):
    """For each palette size and dither, the worst mean of a 2-pixel ring around the sky's sun
    (its lightness, from 8 to 90 pixels out: the middle is lighter than any entry) less the
    source's: a dither that leaves bands of one mix leaves steps there."""
    source = sky()
    source_png = work / "sky.png"
    Image.fromarray(source).save(source_png)
    y, x = numpy.mgrid[0:200, 0:320]
    radius = numpy.hypot(x - 240, y - 60)
    rows = []
    for colours in (64, 32):
        worst = []
        for dither in ("none", "ordered", "floyd-steinberg", "search"):
            subprocess.run(morvidex_command(binary, source_png, work, dither, colours),
                           check=True)
            data = (work / "m.bin").read_bytes()
            numbers = numpy.frombuffer(data[4:], dtype=numpy.uint8).reshape(200, 320)
            dac = numpy.frombuffer((work / "m.pal").read_bytes(), dtype=numpy.uint8)
            picture = shown(dac.reshape(256, 3))[numbers]
            error = picture.mean(2) - source.astype(numpy.float64).mean(2)
            worst.append(max(abs(error[(radius >= r) & (radius < r + 2)].mean())
                             for r in range(8, 90, 2)))
        rows.append((colours, worst))
    return rows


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
                          for picture, ms, distinct in results], q1_ms,
                         dithered(binary, source, source_png, work)))
    print()
    print("| photo | size | 6-bit, no limit dB | morvidex dB | morvidex ms | pngquant dB |"
          " pngquant ms | pngquant 1 thread ms | pngquant VGA colours | ImageMagick dB |"
          " ImageMagick ms | morvidex / pngquant 1 thread | at most 0.1 |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for name, width, height, limit, results, one, _ in rows:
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
    print()
    print("Dithered, 255 colours: SSIM, PSNR after a Gaussian blur of sigma 1, and off-hue pixels"
          " (r-g or g-b off by more than 20), for morvidex --dither=floyd-steinberg (FS) and"
          " --dither=ordered and pngquant's own dithering.")
    print()
    print("| photo | FS SSIM | ordered SSIM | pngquant SSIM | FS blurred dB | ordered blurred dB |"
          " pngquant blurred dB | FS off-hue | ordered off-hue | pngquant off-hue |"
          " FS SSIM at least pngquant's | FS off-hue fewer than pngquant's |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|")
    for r in rows:
        (fs, fb, fo), (os_, ob, oo), (qs, qb, qo), _, _ = r[6]
        print("| %s | %.4f | %.4f | %.4f | %.2f | %.2f | %.2f | %d | %d | %d | %s | %s |" % (
            r[0], fs, os_, qs, fb, ob, qb, fo, oo, qo, "met" if fs >= qs else "not met",
            "met" if fo < qo else "not met"))
    print()
    print("Banding on a 320x200 sky with a sun: the worst mean of a 2-pixel ring around the sun"
          " less the source's, of 255 (8 to 90 pixels out).")
    print()
    print("| colours | none | ordered | FS | search |")
    print("|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as scratch:
        for colours, worst in banding(binary, Path(scratch)):
            print("| %d | %s |" % (colours, " | ".join("%.2f" % w for w in worst)))
    print()
    print("--dither=search against them: its SSIM at least pngquant's, its blurred PSNR at least"
          " FS's, its off-hue pixels fewer than pngquant's.")
    print()
    print("| photo | search SSIM | search blurred dB | search off-hue | search ms |"
          " SSIM at least pngquant's | blurred at least FS's | off-hue fewer than pngquant's |")
    print("|---|---:|---:|---:|---:|---|---|---|")
    counts = [0, 0, 0, 0]
    for r in rows:
        (_, fb, _), _, (qs, _, qo), (ss, sb, so), ms = r[6]
        marks = [ss >= qs, sb >= fb, so < qo]
        counts = [c + m for c, m in zip(counts, marks + [all(marks)])]
        print("| %s | %.4f | %.2f | %d | %.1f | %s |" % (
            r[0], ss, sb, so, ms, " | ".join("met" if m else "not met" for m in marks)))
    print("\nsearch: SSIM met on %d of %d photos, blurred PSNR on %d, off-hue on %d, all three on"
          " %d (target: all three on every photo: %s)" % (
              counts[0], len(rows), counts[1], counts[2], counts[3],
              "met" if counts[3] == len(rows) else "not met"))


if __name__ == "__main__":
    main()
