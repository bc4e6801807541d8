"""A static cycle counter for the sprite code: how many clocks an 8086, an 8088 and a 386 take to
draw a sprite by its compiled code and by the runs routine, from the published instruction,
effective-address and bus timings, against the floor of its stores.

The code is assembled with NASM (its listing gives each instruction's address and bytes) and
walked by a small interpreter for the instructions the converter and examples/draw-runs.asm
use: the compiled code straight through, the runs routine over the sprite's own runs. Each
instruction takes its table clocks (the effective address, a segment override, a word at an
odd address or any word on the 8088's byte bus added); the bus unit fetches the code into the
prefetch queue (6 bytes a word at a time on the 8086, 4 a byte at a time on the 8088, 16 four
bytes at a time on the 386) whenever the execution unit leaves the bus free, a bus cycle being
4 clocks (2 on the 386, no wait states), and a taken jump empties the queue. An instruction
starts once its bytes are in the queue. Every run is checked: the screen must hold the
sprite's pixels where it is opaque and nothing else changed.

The floor is the bus cycles the visible pixels need, stored as a word (the 8086) or a dword
(the 386) where they share one, with DI where bench/sprite_timing.asm puts it (84 x 320 + 144).

    python3 bench/cycles.py MORVIDEX RUNS_ROUTINE [--baseline MORVIDEX RUNS_ROUTINE]
"""

import os
import random
import re
import struct
import subprocess
import sys
import tempfile

BASE = 84 * 320 + 144
CPUS = ("8086", "8088", "386")
# queue bytes, bytes a fetch, clocks a bus cycle
BUS = {"8086": (6, 2, 4), "8088": (4, 1, 4), "386": (16, 4, 2)}

REG16 = ["ax", "cx", "dx", "bx", "sp", "bp", "si", "di"]
REG8 = {"al": ("ax", 0), "cl": ("cx", 0), "dl": ("dx", 0), "bl": ("bx", 0),
        "ah": ("ax", 8), "ch": ("cx", 8), "dh": ("dx", 8), "bh": ("bx", 8)}
SEGS = ["es", "cs", "ss", "ds"]


def number(text):
    text = text.strip()
    negative = text.startswith("-")
    text = text.lstrip("+-")
    if text.lower().endswith("h"):
        value = int(text[:-1], 16)
    elif text.lower().startswith("0x"):
        value = int(text, 16)
    else:
        value = int(text)
    return -value if negative else value


class Operand:
    def __init__(self, text):
        text = text.strip().lower()
        self.size = None
        for word, size in (("byte ", 1), ("word ", 2), ("dword ", 4)):
            if text.startswith(word):
                self.size = size
                text = text[len(word):].strip()
        self.text = text
        self.kind = "imm"
        if text in REG16:
            self.kind, self.size = "reg", 2
        elif text in REG8:
            self.kind, self.size = "reg", 1
        elif text in SEGS:
            self.kind, self.size = "seg", 2
        elif text.startswith("["):
            self.kind = "mem"
            inner = text[1:-1]
            self.segment = None
            if ":" in inner:
                self.segment, inner = inner.split(":", 1)
            terms = re.findall(r"[+-]?[^+-]+", inner)
            self.bases, self.disp = [], 0
            for term in terms:
                bare = term.lstrip("+")
                if bare in REG16:
                    self.bases.append(bare)
                else:
                    self.disp += number(term)
        else:
            self.value = number(text)


class Machine:
    """Registers, flags and two segments of memory: the program's and the screen's."""

    def __init__(self, program, lines, labels):
        self.memory = {"code": bytearray(65536), "screen": bytearray(65536)}
        self.memory["code"][0x100:0x100 + len(program)] = program
        for i in range(65536):
            self.memory["screen"][i] = i & 0xFF
        self.regs = {r: 0 for r in REG16}
        self.regs["sp"] = 0xFFFE
        self.segs = {"cs": "code", "ds": "code", "ss": "code", "es": "screen"}
        self.zf = self.cf = self.sf = False
        self.lines, self.labels = lines, labels
        self.stack = []
        self.writes = {}

    def get(self, op, size=None):
        if op.kind == "reg":
            if op.size == 2:
                return self.regs[op.text]
            reg, shift = REG8[op.text]
            return (self.regs[reg] >> shift) & 0xFF
        if op.kind == "seg":
            return self.segs[op.text]
        if op.kind == "imm":
            return op.value & ((1 << (8 * (size or 2))) - 1)
        segment, address = self.address(op)
        data = self.memory[segment]
        return int.from_bytes(bytes(data[(address + i) & 0xFFFF] for i in range(op.size)),
                              "little")

    def put(self, op, value, size=None):
        if op.kind == "reg":
            if isinstance(value, str):  # a segment's name, on its way to a segment register
                self.regs[op.text] = value
            elif op.size == 2:
                self.regs[op.text] = value & 0xFFFF
            else:
                reg, shift = REG8[op.text]
                self.regs[reg] = (self.regs[reg] & ~(0xFF << shift)) | ((value & 0xFF) << shift)
            return
        if op.kind == "seg":
            self.segs[op.text] = value
            return
        segment, address = self.address(op)
        self.write(segment, address, value, size or op.size)

    def write(self, segment, address, value, size):
        for i in range(size):
            where = (address + i) & 0xFFFF
            self.memory[segment][where] = (value >> (8 * i)) & 0xFF
            if segment == "screen":
                self.writes[where] = self.writes.get(where, 0) + 1

    def address(self, op):
        default = "ss" if "bp" in op.bases else "ds"
        segment = self.segs[op.segment or default]
        return segment, (sum(self.regs[b] for b in op.bases) + op.disp) & 0xFFFF

    def segment_of(self, op):
        return self.segs[op.segment or ("ss" if "bp" in op.bases else "ds")]


def effective_address(op):
    """The 8086's clocks to form an operand's address."""
    bases = sorted(op.bases)
    if not bases:
        clocks = 6
    elif len(bases) == 1:
        clocks = 9 if op.disp else 5
    else:
        fast = bases in (["bp", "di"], ["bx", "si"])
        clocks = (7 if fast else 8) + (4 if op.disp else 0)
    return clocks + (2 if op.segment else 0)


def bus_cycles(cpu, address, size):
    if cpu == "8088":
        return size
    if cpu == "8086":
        return 1 if size == 1 or address % 2 == 0 else 2
    return (address + size - 1) // 4 - address // 4 + 1


class Step:
    """An executed instruction: its place and bytes, and its clocks as phases: ("run", n)
    clocks of its own, ("bus", n) bus cycles of data."""

    def __init__(self, address, size, phases, flush):
        self.address, self.size, self.phases, self.flush = address, size, phases, flush


def split(line):
    text = line.split(";", 1)[0].strip()
    if not text:
        return None, []
    mnemonic, _, rest = text.partition(" ")
    if mnemonic.lower() == "rep":
        return "rep", rest
    if mnemonic.lower().startswith("j"):
        return mnemonic.lower(), [rest.strip()]
    operands = []
    depth, current = 0, ""
    for ch in rest:
        if ch == "," and depth == 0:
            operands.append(current)
            current = ""
            continue
        depth += ch == "["
        depth -= ch == "]"
        current += ch
    if current.strip():
        operands.append(current)
    return mnemonic.lower(), [Operand(o) for o in operands]


ALU = {"add", "sub", "adc", "xor", "and", "or", "cmp", "test"}


def run(machine, entry, cpus):
    """Walks the code from `entry` to its return; the steps for each cpu."""
    steps = {cpu: [] for cpu in cpus}
    index = machine.labels[entry]
    depth = 0
    while True:
        address, size, text = machine.lines[index]
        index += 1
        mnemonic, ops = split(text)
        if mnemonic is None or text.rstrip().endswith(":") or size == 0:
            continue
        repeat = False
        if mnemonic == "rep":
            repeat = True
            mnemonic, ops = split(ops)
        # The costs: (8086 clocks, 386 clocks, data accesses [(segment, address, size)]),
        # word penalties added after.
        accesses = []
        c86 = c386 = 0
        jump = None
        m = mnemonic
        if m == "mov":
            dst, src = ops
            size_ = dst.size or src.size
            value = machine.get(src, size_)
            if dst.kind == "mem":
                accesses.append((machine.segment_of(dst), machine.address(dst)[1], size_))
                c86 = (9 if src.kind == "reg" else 10) + effective_address(dst)
                c386 = 2
            elif src.kind == "mem":
                accesses.append((machine.segment_of(src), machine.address(src)[1], size_))
                c86, c386 = 8 + effective_address(src), 4
            elif src.kind == "imm":
                c86, c386 = 4, 2
            else:
                c86, c386 = 2, 2
            machine.put(dst, value, size_)
        elif m in ALU:
            dst, src = ops
            width = 8 * dst.size
            a, b = machine.get(dst), machine.get(src, dst.size)
            carry = int(machine.cf) if m == "adc" else 0
            if m in ("add", "adc"):
                result = a + b + carry
                machine.cf = result >> width != 0
            elif m in ("sub", "cmp"):
                result = a - b
                machine.cf = result < 0
            else:
                result = {"xor": a ^ b, "and": a & b, "or": a | b, "test": a & b}[m]
                machine.cf = False
            result &= (1 << width) - 1
            machine.zf = result == 0
            machine.sf = bool(result >> (width - 1))
            if m not in ("cmp", "test"):
                machine.put(dst, result)
            c86, c386 = (4 if src.kind == "imm" else 3), 2
        elif m in ("inc", "dec"):
            (dst,) = ops
            result = (machine.get(dst) + (1 if m == "inc" else -1)) & ((1 << (8 * dst.size)) - 1)
            machine.zf = result == 0
            machine.put(dst, result)
            c86, c386 = (2 if dst.size == 2 else 3), 2
        elif m == "xchg":
            a, b = ops
            first, second = machine.get(a), machine.get(b)
            machine.put(a, second)
            machine.put(b, first)
            c86, c386 = (3 if "ax" in (a.text, b.text) else 4), 3
        elif m == "rcl":
            dst, count = ops
            value = (machine.get(dst) << 1) | int(machine.cf)
            machine.cf = bool(value >> (8 * dst.size))
            machine.put(dst, value & ((1 << (8 * dst.size)) - 1))
            c86, c386 = 2, 9
        elif m == "shr":
            dst, count = ops
            value = machine.get(dst)
            machine.cf = bool(value & 1)
            value >>= 1
            machine.zf = value == 0
            machine.put(dst, value)
            c86, c386 = 2, 3
        elif m in ("lodsb", "lodsw", "stosb", "stosw", "movsb", "movsw"):
            unit = {"b": 1, "w": 2}[m[-1]]
            times = machine.regs["cx"] if repeat else 1
            for _ in range(times):
                if m.startswith("lods") or m.startswith("movs"):
                    accesses.append((machine.segs["ds"], machine.regs["si"], unit))
                    value = int.from_bytes(bytes(machine.memory[machine.segs["ds"]][
                        (machine.regs["si"] + i) & 0xFFFF] for i in range(unit)), "little")
                    machine.regs["si"] = (machine.regs["si"] + unit) & 0xFFFF
                else:
                    value = machine.regs["ax"]
                if m.startswith("lods"):
                    machine.put(Operand("al" if unit == 1 else "ax"), value)
                else:
                    accesses.append(("screen", machine.regs["di"], unit))
                    machine.write(machine.segs["es"], machine.regs["di"], value, unit)
                    machine.regs["di"] = (machine.regs["di"] + unit) & 0xFFFF
            if repeat:
                machine.regs["cx"] = 0
                per86 = {"lods": 13, "stos": 10, "movs": 17}[m[:4]]
                per386 = {"lods": 6, "stos": 5, "movs": 4}[m[:4]]
                c86 = 9 + per86 * times
                c386 = (7 if m.startswith("movs") else 5) + per386 * times
            else:
                c86 = {"lods": 12, "stos": 11, "movs": 18}[m[:4]]
                c386 = {"lods": 5, "stos": 4, "movs": 7}[m[:4]]
        elif m in ("push", "pop", "pushf", "popf"):
            if m == "push":
                machine.stack.append(machine.get(ops[0]))
                c86, c386 = (10 if ops[0].kind == "seg" else 11), 2
            elif m == "pop":
                machine.put(ops[0], machine.stack.pop())
                c86, c386 = 8, (7 if ops[0].kind == "seg" else 4)
            elif m == "pushf":
                machine.stack.append("flags")
                c86, c386 = 10, 4
            else:
                machine.stack.pop()
                c86, c386 = 8, 5
            machine.regs["sp"] = (machine.regs["sp"] + (-2 if m.startswith("push") else 2)) & 0xFFFF
            accesses.append(("code", machine.regs["sp"], 2))
        elif m == "cld":
            c86, c386 = 2, 2
        elif m == "out":
            c86, c386 = 8, 11
        elif m.startswith("j"):
            taken = {"jmp": True, "je": machine.zf, "jz": machine.zf, "jne": not machine.zf,
                     "jnz": not machine.zf, "jc": machine.cf, "jnc": not machine.cf,
                     "jb": machine.cf, "jae": not machine.cf}[m]
            c86 = 15 if m == "jmp" else (16 if taken else 4)
            c386 = 8 if taken else 3
            if taken:
                jump = ops[0]
        elif m == "ret":
            c86, c386 = 16, 11
            accesses.append(("code", machine.regs["sp"], 2))
            if depth == 0:
                record(steps, address, size, c86, c386, accesses, True)
                return steps
            depth -= 1
        else:
            raise SystemExit(f"cycles: no timing for '{text.strip()}'")
        record(steps, address, size, c86, c386, accesses, jump is not None)
        if jump is not None:
            index = machine.labels[jump if not jump.startswith(".") else machine.scope + jump]


def record(steps, address, size, c86, c386, accesses, flush):
    for cpu, list_ in steps.items():
        cycles = [bus_cycles(cpu, a, n) for _, a, n in accesses]
        if cpu == "386":
            clocks = c386 + 2 * sum(c - 1 for c in cycles)  # a dword split in two
            period = 2
        else:
            words = sum(1 for _, a, n in accesses if n == 2 and (cpu == "8088" or a % 2))
            clocks = c86 + 4 * words
            period = 4
        data = sum(cycles)
        list_.append(Step(address, size, [("run", max(0, clocks - period * data)),
                                          ("bus", data)], flush))


def simulate(steps, cpu):
    """The clocks the steps take with the bus unit fetching ahead."""
    queue_size, fetch_unit, period = BUS[cpu]
    t = 0
    queued = 0
    fetch_at = steps[0].address
    busy = 0          # clocks left of the fetch under way
    incoming = 0      # its bytes
    discard = False

    def tick(fetch_allowed=True):
        nonlocal t, queued, fetch_at, busy, incoming, discard
        if busy == 0 and fetch_allowed and queued + fetch_unit <= queue_size:
            incoming = fetch_unit - fetch_at % fetch_unit
            fetch_at += incoming
            busy = period
            discard = False
        t += 1
        if busy:
            busy -= 1
            if busy == 0 and not discard:
                queued += incoming

    for i, step in enumerate(steps):
        need = step.size
        while need:
            while queued == 0:
                tick()
            took = min(queued, need)
            queued -= took
            need -= took
        for kind, amount in step.phases:
            if kind == "run":
                for _ in range(amount):
                    tick()
            else:
                for _ in range(amount):
                    while busy:
                        tick(False)
                    t += period
        if step.flush and i + 1 < len(steps):
            queued = 0
            discard = busy != 0
            fetch_at = steps[i + 1].address
    return t


def listing(path):
    """(address, bytes, text) for each line of a NASM listing, and the labels' line indices."""
    lines, labels, scope = [], {}, ""
    continued = False
    pattern = re.compile(r"^\s*\d+\s(?:([0-9A-F]{8})\s([0-9A-F]+)(-?))?\s*(?:<\d+>\s?)?(.*)$")
    for raw in open(path, encoding="latin-1"):
        match = pattern.match(raw.rstrip("\n"))
        if not match:
            continue
        address, code, more, text = match.groups()
        if continued:  # the rest of the bytes of the line before
            last = lines[-1]
            lines[-1] = (last[0], last[1] + len(code or "") // 2, last[2])
            continued = more == "-"
            continue
        continued = more == "-"
        label = re.match(r"^\s*([.\w]+):", text)
        if label:
            name = label.group(1)
            if name.startswith("."):
                name = scope + name
            else:
                scope = name
            labels[name] = len(lines)
            text = text[label.end():]
        size = len(code) // 2 if code else 0
        lines.append((int(address, 16) + 0x100 if address else 0, size, text))
    return lines, labels


def make_sprites(folder):
    sprites = {}
    # a disc in rings of one shade, as bench/sprites draws it
    ball = []
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            shade = min(3, int(d / 4))
            ball.append(None if d > 15.5 else (40 + 50 * shade, 60, 200 - 40 * shade))
    sprites["disc"] = ball
    # scattered pixels: each visible by a coin's toss, of 16 colours: few runs of neighbours
    rng = random.Random(34)
    sprites["scattered"] = [
        (rng.randrange(16) * 16, 128, 255 - rng.randrange(16) * 16) if rng.random() < 0.5
        else None for _ in range(32 * 32)]
    for name, pixels in sprites.items():
        header = bytes([0, 0, 2] + [0] * 9) + struct.pack("<HHBB", 32, 32, 32, 0x28)
        body = b"".join(bytes([0, 0, 0, 0]) if p is None else bytes([p[2], p[1], p[0], 255])
                        for p in pixels)
        with open(os.path.join(folder, name + ".tga"), "wb") as out:
            out.write(header + body)
    return list(sprites)


FORMS = (("compiled", ["--sprite=compiled"]), ("compiled, 386", ["--sprite=compiled", "--cpu=386"]),
         ("runs", ["--sprite=runs"]))


def count(morvidex, routine, folder, sprite, form, options):
    work = tempfile.mkdtemp(dir=folder)
    subprocess.run([morvidex, "--no-palette", "--label=spr", *options, "-o",
                    os.path.join(work, "spr.inc"), os.path.join(folder, sprite + ".tga")],
                   check=True, stderr=subprocess.DEVNULL)
    raw = subprocess.run([morvidex, "--format=bin", "-o", "-", os.path.join(folder, sprite + ".tga")],
                         check=True, capture_output=True).stdout
    with open(os.path.join(work, "main.asm"), "w") as out:
        out.write(f"org 100h\n%include \"{routine}\"\n%include \"spr.inc\"\n")
    subprocess.run(["nasm", "-f", "bin", "-I" + work + "/", "-l", os.path.join(work, "main.lst"),
                    os.path.join(work, "main.asm"), "-o", os.path.join(work, "main.bin")],
                   check=True)
    program = open(os.path.join(work, "main.bin"), "rb").read()
    lines, labels = listing(os.path.join(work, "main.lst"))
    machine = Machine(program, lines, labels)
    machine.regs["di"] = BASE
    if form == "runs":
        machine.scope = "draw_runs"
        machine.regs["si"] = next(a for a, n, text in lines if text.startswith("spr dw"))
        entry = "draw_runs"
    else:
        machine.scope = "spr_draw"
        entry = "spr_draw"
    steps = run(machine, entry, CPUS)
    # the screen: the sprite's pixels where opaque, nothing else touched
    width, height = struct.unpack_from("<HH", raw)
    pixels = raw[4:]
    expected = {BASE + y * 320 + x: pixels[y * width + x]
                for y in range(height) for x in range(width) if pixels[y * width + x]}
    screen = machine.memory["screen"]
    wrong = [a for a in set(expected) | set(machine.writes)
             if screen[a] != expected.get(a, a & 0xFF)]
    if wrong:
        raise SystemExit(f"cycles: {sprite} {form} draws {len(wrong)} bytes wrong, first at "
                         f"{min(wrong) - BASE}: {screen[min(wrong)]} for {expected.get(min(wrong))}")
    clocks = {cpu: simulate(steps[cpu], cpu) for cpu in CPUS}
    return clocks, expected, open(os.path.join(work, "spr.inc")).read()


def floors(expected):
    result = {}
    for cpu in CPUS:
        cycles = 0
        width = {"8086": 2, "8088": 1, "386": 4}[cpu]
        cycles = len({a // width for a in expected})
        result[cpu] = cycles * BUS[cpu][2]
    return result


def main():
    arguments = sys.argv[1:]
    if len(arguments) not in (2, 5) or (len(arguments) == 5 and arguments[2] != "--baseline"):
        raise SystemExit(__doc__)
    new = (arguments[0], os.path.abspath(arguments[1]))
    old = (arguments[3], os.path.abspath(arguments[4])) if len(arguments) == 5 else None
    folder = tempfile.mkdtemp(prefix="morvidex-cycles.")
    sprites = make_sprites(folder)
    print("| sprite | form | " + " | ".join(f"{c} clocks | {c} floor | {c} / floor" for c in CPUS)
          + (" | " + " | ".join(f"{c} / before" for c in CPUS) if old else "") + " |")
    print("|---|---|" + "---:|" * (3 * len(CPUS) + (len(CPUS) if old else 0)))
    verdicts = []
    for sprite in sprites:
        for form, options in FORMS:
            clocks, expected, include = count(*new, folder, sprite, form, options)
            if "386" in form:
                # The 386 stores a dword in 2 clocks, rep stosw a word in 5: no fill pays.
                fills = include.count("rep stos")
                verdicts.append(f"{sprite}, {form}: {fills} fills slower than their stores "
                                f"({'met' if fills == 0 else 'not met'})")
            floor = floors(expected)
            shown = ("386",) if "386" in form else CPUS  # 386 code runs on nothing older
            cells = [f"{clocks[c]} | {floor[c]} | {clocks[c] / floor[c]:.2f}" if c in shown
                     else "- | - | -" for c in CPUS]
            if old:
                before, _, _ = count(*old, folder, sprite, form, options)
                ratios = {c: clocks[c] / before[c] for c in CPUS}
                cells += [f"{ratios[c]:.2f}" if c in shown else "-" for c in CPUS]
                target = {("disc", "compiled"): 0.75, ("scattered", "compiled"): 0.9,
                          ("disc", "runs"): 0.75}.get((sprite, form))
                if target:
                    for c in ("8086", "8088"):
                        verdicts.append(f"{sprite}, {form}, {c}: {ratios[c]:.3f} of before "
                                        f"(at most {target}: {'met' if ratios[c] <= target else 'not met'})")
            print(f"| {sprite} | {form} | " + " | ".join(cells) + " |")
    print()
    for line in verdicts:
        print(line)


if __name__ == "__main__":
    main()
