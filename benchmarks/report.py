#!/usr/bin/python3
"""Writes the benchmark report (Markdown, on the output) from what
benchmarks/measure.sh recorded, the sample libraries and the shipped
32-bit programs.

    report.py RESULTS LIBRARIES SHIPPED_BIN WIDTH WINE_LOADER

WIDTH is the build that was measured: i686 (the shipped programs) or x86_64.
"""
import datetime
import json
import os
import platform
import re
import statistics
import subprocess
import sys
from pathlib import Path

KIB = 1024
MIB = 1024 * 1024

LIBRARY_SIZES = {"64k": 64 * KIB, "4m": 4 * MIB, "32m": 32 * MIB, "32m-sector": 32 * MIB}
LIBRARY_NAMES = {"64k": "64 KiB", "4m": "4 MiB", "32m": "32 MiB", "32m-sector": "32 MiB, 512-byte sections"}
STATES = ["equal", "missing", "different"]
STATE_NAMES = {
    "equal": "already equal",
    "missing": "active missing",
    "different": "active different",
}
LABELS = ["start_only", "start_user32", "read_compare", "velmora"]
DIALOG_LABELS = ["empty_dialog", "same_work", "quensel"]
DIALOG_NAMES = {"empty_dialog": "empty-dialog baseline", "same_work": "same-work baseline",
                "quensel": "Quensel.exe"}
DIALOG_RATIOS = [("quensel", "same_work"), ("quensel", "empty_dialog"), ("same_work", "empty_dialog")]
# The most the targets allow of Quensel.exe's ratios.
DIALOG_LIMITS = {("quensel", "same_work"): 1.05, ("quensel", "empty_dialog"): 1.5}
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "gdi32.dll", "msvcrt.dll"}
# Each program without its resources: Quensel.exe must carry its 360 KB picture.
SHIPPED_LIMIT = 64 * KIB
OBJDUMP = "i686-w64-mingw32-objdump"
REPOSITORY = Path(__file__).resolve().parent.parent


def command_output(*command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return ""


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    low, _, high = statistics.quantiles(values, n=4, method="inclusive")
    return low, high


class Series:
    """The runs of one program in one case: times in ms, peaks in KiB."""

    def __init__(self, times, peaks=()):
        self.times = times
        self.peaks = list(peaks)

    @property
    def median(self):
        return statistics.median(self.times)

    @property
    def spread(self):
        low, high = quartiles(self.times)
        return high - low

    @property
    def peak(self):
        return statistics.median(self.peaks) * KIB

    @property
    def lowest(self):
        return min(self.times)

    @property
    def highest(self):
        return max(self.times)


def launcher_series(results, case, state):
    times = {label: [] for label in LABELS}
    for path in sorted(results.glob(f"{case}-{state}-*.json")):
        if not re.fullmatch(rf"{re.escape(case)}-{state}-\d+\.json", path.name):
            continue
        for result in json.loads(path.read_text())["results"]:
            times[result["command"]].extend(t * 1000 for t in result["times"])
    series = {}
    for label in LABELS:
        peaks_file = results / f"{case}-{state}-{label}.rss"
        peaks = [int(line) for line in peaks_file.read_text().split()] if peaks_file.exists() else []
        series[label] = Series(times[label], peaks)
    return series


def dialog_rounds(results):
    """Each timed round of the dialogs: its programs' times in ms by label."""
    rounds = {}
    for line in (results / "dialog.tsv").read_text().splitlines():
        number, label, ms = line.split("\t")
        rounds.setdefault(int(number), {})[label] = float(ms)
    return [rounds[number] for number in sorted(rounds)]


def paired(rounds, combine):
    """What combine makes of each round's times, as a series."""
    return Series([combine(times) for times in rounds])


def ms(value):
    return f"{value:.1f}"


def mib(value):
    return f"{value / MIB:.1f}"


def verdict(met):
    return "**met**" if met else "**missed**"


def moved(series):
    """How far a program's time moved between the rounds, for the tables."""
    return (f"{ms(series.spread)} ms ({series.spread / series.median:.1%} of its median), "
            f"{ms(series.lowest)}–{ms(series.highest)} ms")


def pinning_line(results):
    cpus = (results / "cpus").read_text().strip()
    if re.fullmatch(r"\d+", cpus):
        return (f"Pinned: every process of the measurements (the virtual display, the Wine "
                f"server, the desktop, the programs and what times them) ran on CPU {cpus} "
                f"only (`taskset`), so that a program and the Wine server it waits on share "
                f"one CPU; `benchmarks/run.sh --unpinned` lets them run anywhere.")
    return (f"Unpinned (`benchmarks/run.sh --unpinned`): the processes of the measurements "
            f"could run on any of CPUs {cpus}, wherever the kernel put them.")


BUILDS = {
    "i686": "The shipped 32-bit programs (i686 build) run under 32-bit Wine",
    "x86_64": "The 64-bit build of the same sources runs under wine64 (this machine's kernel "
              "executes no 32-bit programs, and times under CPU emulation would mean nothing)",
}


def machine_lines(loader):
    cpu = "unknown processor"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    memory = 0
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            memory = int(line.split()[1]) * KIB
    wine = command_output(loader, "--version").strip()
    hyperfine = command_output("hyperfine", "--version").strip()
    time_package = command_output("dpkg-query", "-W", "-f=${Version}", "time").strip()
    return [
        f"- Machine: {cpu}, {os.cpu_count()} cores, {memory / 2**30:.1f} GiB of memory, "
        f"Linux {platform.release()}",
        f"- Tools: {wine}, {hyperfine}, GNU time {time_package}",
    ]


def load_line(results):
    """The machine's 1-minute load average as the measurements began and ended."""
    start, end = (results / "load").read_text().split()
    line = (f"- Load: a 1-minute load average of {start} as the measurements began and {end} "
            f"as they ended, on {os.cpu_count()} cores")
    if min(float(start), float(end)) >= os.cpu_count():
        line += (": other work shared the machine, so the figures move more between rounds "
                 "than on an idle machine")
    return line


def pe_sections(program):
    """Each section's name and size, from objdump -h."""
    sections = []
    for line in command_output(OBJDUMP, "-h", "-w", str(program)).splitlines():
        fields = line.split()
        if len(fields) >= 7 and fields[0].isdigit():
            sections.append((fields[1], int(fields[2], 16)))
    return sections


def imports(program):
    """Each imported DLL with how many functions come from it, from objdump -p."""
    table = {}
    current = None
    for line in command_output(OBJDUMP, "-p", str(program)).splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            current = match.group(1)
            table[current] = 0
        elif current is not None and re.match(r"\s+[0-9a-f]+\s+[0-9]+\s+\S", line):
            table[current] += 1
        elif current is not None and not line.strip():
            current = None
    return table


def main():
    results, libraries, shipped = (Path(argument) for argument in sys.argv[1:4])
    width, loader = sys.argv[4:6]
    launcher = {
        (case, state): launcher_series(results, case, state)
        for case in ["64k", "4m", "32m"]
        for state in STATES
    }
    sector = launcher_series(results, "32m-sector", "equal")
    dialog_times = dialog_rounds(results)
    dialogs = {label: paired(dialog_times, lambda times, label=label: times[label])
               for label in DIALOG_LABELS}
    rounds = len(launcher[("32m", "equal")]["velmora"].times)
    out = []
    write = out.append

    write("# Benchmarks")
    write("")
    # The last measurement's time, so a report written again later keeps its date.
    measured = datetime.datetime.fromtimestamp((results / "dialog.tsv").stat().st_mtime,
                                               datetime.timezone.utc)
    write(f"Measured {measured:%Y-%m-%d %H:%M} UTC by `benchmarks/run.sh`, {rounds} timed "
          f"rounds per case.")
    write("")
    out.extend(machine_lines(loader))
    write(load_line(results))
    sizes = ", ".join(
        f"{LIBRARY_NAMES[name]} = {(libraries / f'vertex_{name}_page_1.dll').stat().st_size:,} bytes"
        for name in ["64k", "4m", "32m"])
    write(f"- Vertex libraries: {sizes}: sample builds whose tables fill the file, their "
          f"sections page-aligned in it so that Wine maps them (one case below has them "
          f"512 bytes apart)")
    write("")
    write(f"{BUILDS[width]}, in a prefix of its own with one persistent Wine "
          "server, on a virtual display. Each program runs alternately with its baselines: "
          "every round runs each once, in an order that turns every round, after a round "
          "that is not kept. Figures are medians over the rounds; the spread is the "
          "interquartile range; ratios are ratios of medians, except for the dialogs, "
          "whose ratios are taken round by round.")
    write("")
    write(pinning_line(results))
    write("")

    write("## Velmora.exe: process start to exit")
    write("")
    write(f"hyperfine times each run of `{os.path.basename(loader)} PROGRAM` (the Wine process, from its start "
          "to its exit) in the installation directory. Before every run the installation "
          "is put back in its state, and the game the previous run started has ended.")
    write("")
    write("- *start only*: starts the game the same way and nothing else: the cost of "
          "starting any program.")
    write("- *start only + USER32*: the same program importing USER32.dll (one function, "
          "never called): what that import alone costs every start. Velmora.exe loads USER32 "
          "only when it shows a box.")
    write("- *read + compare*: reads both libraries whole (one block and one read each), "
          "compares them and starts the game; like the launcher it first copies the chosen "
          "library when the active one is missing, and replaces the active one when they "
          "differ. This is the file work the design cannot avoid.")
    write("")
    write("| Libraries | State | Start only ms | Start only + USER32 ms | Read + compare ms "
          "| Velmora.exe ms (spread) | Velmora − start only ms | Velmora / read + compare |")
    write("|---|---|---:|---:|---:|---:|---:|---:|")
    for (case, state), series in launcher.items():
        start, user32, read, velmora = (series[label] for label in LABELS)
        write(f"| {LIBRARY_NAMES[case]} | {STATE_NAMES[state]} | {ms(start.median)} "
              f"| {ms(user32.median)} | {ms(read.median)} | {ms(velmora.median)} "
              f"({ms(velmora.spread)}) | {velmora.median - start.median:+.1f} "
              f"| {velmora.median / read.median:.2f} |")
    write("")

    write("### Library sections 512 bytes apart in the file (32 MiB, already equal)")
    write("")
    write("The sample libraries above have their sections on page boundaries in the file "
          "(4 KiB file alignment), so Wine maps them straight from the file. A build with "
          "the linker's default 512-byte file alignment cannot be mapped: Wine reads each "
          "library whole into fresh memory when the launcher probes it.")
    write("")
    page = launcher[("32m", "equal")]
    write("| Sections in the file | Read + compare ms | Velmora.exe ms | Velmora − read + compare ms "
          "| Velmora / read + compare |")
    write("|---|---:|---:|---:|---:|")
    for name, series in [("page-aligned", page), ("512-byte aligned", sector)]:
        read, velmora = series["read_compare"], series["velmora"]
        write(f"| {name} | {ms(read.median)} | {ms(velmora.median)} "
              f"| {velmora.median - read.median:+.1f} | {velmora.median / read.median:.2f} |")
    write("")

    write("## Velmora.exe: peak memory")
    write("")
    write("`/usr/bin/time` records each run's peak resident set (VmHWM) of the Wine process, "
          "which includes Wine's own DLLs and heaps. The program's own share is its peak less "
          "the start-only baseline's, measured the same way in the same rounds; the "
          "read + compare baseline's share, which holds both libraries at once, is shown "
          "for comparison.")
    write("")
    write("| Libraries | State | Start only MiB | Start only + USER32 MiB | Read + compare MiB "
          "| Velmora.exe MiB | Velmora − start only MiB | 2 × library MiB "
          "| Read + compare − start only MiB |")
    write("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for (case, state), series in launcher.items():
        start, user32, read, velmora = (series[label] for label in LABELS)
        write(f"| {LIBRARY_NAMES[case]} | {STATE_NAMES[state]} | {mib(start.peak)} "
              f"| {mib(user32.peak)} | {mib(read.peak)} | {mib(velmora.peak)} "
              f"| {mib(velmora.peak - start.peak)} | {mib(2 * LIBRARY_SIZES[case])} "
              f"| {mib(read.peak - start.peak)} |")
    write("")

    write("## Quensel.exe: dialog ready")
    write("")
    write("`bench_dialog_timer.exe` starts each program and polls every 2 ms until its "
          "dialog \"Velmora\" is visible and, where the dialog has the lists, both answer "
          "CB_GETCOUNT with entries; then it cancels the dialog and waits for the program to "
          "end. Every round runs Quensel.exe and both baselines back to back, after two "
          "rounds that are not kept; their order turns every round through all six. Each "
          "ratio is taken within a round, and the table gives the median of those per-round "
          "ratios, next to how far the baseline's own time moved between the rounds. The "
          "settings a player saved (VIDEO.DAT) are present.")
    write("")
    write("- *empty-dialog baseline* (`bench_empty_dialog.exe`), the floor: creates the Direct3D 9 "
          "object, enumerates the modes of the same three formats without checking them, and "
          "shows a dialog of the same size and title with nothing in it.")
    write("- *same-work baseline* (`bench_same_work_dialog.exe`): the work any settings dialog with "
          "these two lists must do, done by Quensel.exe's own code. It loads Direct3D 9 "
          "before the dialog, shows Quensel.exe's dialog template with its controls and "
          "picture, fills both lists from the same enumeration with the same full-screen "
          "device checks (once per offered mode, uncached) and selects the default mode. "
          "What it adds to the floor: the controls and the picture, the device checks, the "
          "lists' entries and their answers to the timer.")
    write("- Quensel.exe adds to the same work only what is its own: the installation key "
          "read twice (the installation check, then VIDEO.DAT's directory), VIDEO.DAT read "
          "and its choice selected, the icon, centring, and the current directory taken out "
          "of the DLL search.")
    write("")
    write("| Program | Dialog ready ms | Moved between rounds: spread, lowest–highest |")
    write("|---|---:|---|")
    for label in DIALOG_LABELS:
        write(f"| {DIALOG_NAMES[label]} | {ms(dialogs[label].median)} | {moved(dialogs[label])} |")
    write("")
    write("| Per-round ratio | Median | Spread | Lowest–highest | The baseline's own time moved: spread, lowest–highest |")
    write("|---|---:|---:|---:|---|")
    ratios = {}
    for program, baseline in DIALOG_RATIOS:
        ratio = paired(dialog_times, lambda times: times[program] / times[baseline])
        ratios[(program, baseline)] = ratio
        write(f"| {DIALOG_NAMES[program]} / {DIALOG_NAMES[baseline]} | {ratio.median:.2f} "
              f"| {ratio.spread:.3f} | {ratio.lowest:.2f}–{ratio.highest:.2f} "
              f"| {moved(dialogs[baseline])} |")
    write("")

    write("## Shipped programs (i686)")
    write("")
    write("`build/i686/bin`: file sizes, section sizes from `i686-w64-mingw32-objdump -h` "
          "and import tables from `objdump -p`.")
    write("")
    write("| Program | File bytes | Code (.text) | Data and unwinding | Imports (.idata) "
          "| Resources (.rsrc) | Relocations | File less resources |")
    write("|---|---:|---:|---:|---:|---:|---:|---:|")
    shipped_figures = {}
    for name in ["Velmora.exe", "Quensel.exe"]:
        program = shipped / name
        sections = dict(pe_sections(program))
        size = program.stat().st_size
        code = sections.get(".text", 0)
        resources = sections.get(".rsrc", 0)
        table = sections.get(".idata", 0)
        relocations = sections.get(".reloc", 0)
        data = sum(sections.values()) - code - resources - table - relocations - sections.get(".bss", 0)
        shipped_figures[name] = (size, resources, imports(program))
        write(f"| {name} | {size:,} | {code:,} | {data:,} | {table:,} | {resources:,} "
              f"| {relocations:,} | {size - resources:,} |")
    write("")
    for name, (_, _, table) in shipped_figures.items():
        listed = ", ".join(f"{dll} ({count} functions)" for dll, count in table.items())
        write(f"- {name} imports {listed}.")
    write("")

    write("## Targets")
    write("")
    start64, user64, read64, velmora64 = (launcher[("64k", "equal")][label] for label in LABELS)
    start32, user32, read32, velmora32 = (launcher[("32m", "equal")][label] for label in LABELS)
    ratio32 = velmora32.median / read32.median
    write(f"- Velmora.exe, 32 MiB libraries already equal, at most 1.15 × read + compare: "
          f"{ratio32:.2f} ({ms(velmora32.median)} ms against {ms(read32.median)} ms), "
          f"{verdict(ratio32 <= 1.15)}.")
    extra64 = velmora64.median - start64.median
    write(f"- Velmora.exe, 64 KiB libraries already equal, within the noise of start only "
          f"(its median at most the start-only spread above the start-only median): "
          f"{extra64:+.1f} ms over {ms(start64.median)} ms, against a spread of "
          f"{ms(start64.spread)} ms, {verdict(extra64 <= start64.spread)}.")
    worst = max(
        (series["velmora"].peak - series["start_only"].peak - 2 * LIBRARY_SIZES[case], case, state)
        for (case, state), series in launcher.items())
    write(f"- Velmora.exe peak memory, its own share, at most 2 × library + 8 MiB: at most "
          f"{mib(worst[0])} MiB over 2 × library ({LIBRARY_NAMES[worst[1]]}, "
          f"{STATE_NAMES[worst[2]]}), {verdict(worst[0] <= 8 * MIB)}.")
    for (program, baseline), limit in DIALOG_LIMITS.items():
        ratio = ratios[(program, baseline)].median
        write(f"- {DIALOG_NAMES[program]} dialog ready at most {limit} × {DIALOG_NAMES[baseline]} "
              f"(median of the per-round ratios): {ratio:.2f}, {verdict(ratio <= limit)}.")
    for name, (size, resources, table) in shipped_figures.items():
        system_only = all(dll.lower() in SYSTEM_DLLS for dll in table)
        write(f"- {name} without resources at most 64 KiB ({SHIPPED_LIMIT:,} bytes): "
              f"{size - resources:,} bytes ({size:,} bytes in all), "
              f"{verdict(size - resources <= SHIPPED_LIMIT)}; imports only Windows system DLLs: "
              f"{verdict(system_only)}.")
    write("")

    write("## Notes")
    write("")
    import_ms = user64.median - start64.median
    import_memory = user64.peak - start64.peak
    if any(dll.lower() == "user32.dll" for dll in shipped_figures["Velmora.exe"][2]):
        write(f"- Velmora.exe imports USER32.dll. Under Wine, loading USER32 starts the window "
              f"system in the process (win32u, gdi32, the display driver and its connection to "
              f"the display) whether a box is shown or not: {import_ms:.1f} ms and "
              f"{mib(import_memory)} MiB on every start (start only + USER32 against start "
              f"only, 64 KiB, already equal). Loading USER32 when a box is to be shown, instead "
              f"of importing it, removes the cost.")
    else:
        write(f"- Importing USER32.dll cost every start {import_ms:+.1f} ms and "
              f"{mib(import_memory)} MiB in this run (start only + USER32 against start only, "
              f"64 KiB, already equal, whose start-only spread is {ms(start64.spread)} ms). "
              f"Where Wine starts the window system in every process that loads it, the import "
              f"would cost every start of the game: Velmora.exe therefore loads USER32 only "
              f"when it shows a box.")
    write(f"- With 64 KiB libraries already equal Velmora.exe takes "
          f"{velmora64.median - read64.median:+.1f} ms over read + compare: beyond reading, "
          f"the selection loads the active library (to learn which file the game would load) "
          f"and the chosen build (to run its processor check), each once; no baseline that "
          f"skips those loads does the launcher's work.")
    sector_cost = sector["velmora"].median - page["velmora"].median
    write(f"- Wine maps a library whose sections are page-aligned in the file; one with "
          f"512-byte alignment it reads whole into fresh memory. With 32 MiB libraries the "
          f"launcher's two loads (the active library, then the chosen one) then cost "
          f"{sector_cost:.1f} ms more, {sector['velmora'].median / sector['read_compare'].median:.2f} "
          f"× read + compare. The vertex libraries should be linked with 4 KiB file alignment "
          f"(MinGW `-Wl,--file-alignment=4096`, Microsoft `/FILEALIGN:4096`).")
    own = paired(dialog_times, lambda times: times["quensel"] - times["same_work"])
    shared = paired(dialog_times, lambda times: times["same_work"] - times["empty_dialog"])
    write(f"- Where the settings dialog's time goes, in this run (medians of the per-round "
          f"differences): Quensel.exe's own work (installation key, VIDEO.DAT, icon, centring) "
          f"{own.median:+.1f} ms over the same-work baseline; the work any such dialog must do "
          f"(controls and picture, device checks, list entries) {shared.median:+.1f} ms over the "
          f"empty dialog; and the empty dialog's own {ms(dialogs['empty_dialog'].median)} ms: "
          f"starting a Windows program, loading Direct3D 9 and creating its object.")
    # A profile made once splits that time step by step; no run of the
    # benchmarks can measure it without changing what it measures.
    write("- Where each dialog's time goes step by step, from a profile made once: "
          "[benchmarks/README.md, A profile of the dialogs](README.md#a-profile-of-the-dialogs).")
    size, resources, _ = shipped_figures["Quensel.exe"]
    picture = REPOSITORY / "settings" / "resources" / "background.bmp"
    write(f"- Quensel.exe is {size:,} bytes because of its resources ({resources:,} bytes), "
          f"nearly all the 400 × 300 24-bit background picture the product requires "
          f"({picture.stat().st_size:,} bytes uncompressed); without them it is "
          f"{size - resources:,} bytes.")
    write("")
    print("\n".join(out))


if __name__ == "__main__":
    main()
