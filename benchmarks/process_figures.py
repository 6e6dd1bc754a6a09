"""What the host's accounts say of a running process, for the benchmark scripts beside this
file: its own processor time, its children, an environment without the machine's settings."""
import os
import pathlib
import re

TICKS = os.sysconf("SC_CLK_TCK")


def processor_ticks(pid):
    """The process's own processor time so far (its threads, not its children), in clock ticks,
    or None when it has ended."""
    try:
        fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None
    return int(fields[11]) + int(fields[12])  # utime, stime


def peak_resident_kb(pid):
    """The process's peak resident set (VmHWM) in KB, or None when it has ended."""
    try:
        status = pathlib.Path(f"/proc/{pid}/status").read_text()
    except (FileNotFoundError, ProcessLookupError):
        return None
    match = re.search(r"VmHWM:\s+(\d+) kB", status)
    return int(match.group(1)) if match else None


def children_of(pid):
    """The process's children (the monitor's process, for a program)."""
    try:
        text = pathlib.Path(f"/proc/{pid}/task/{pid}/children").read_text()
    except (FileNotFoundError, ProcessLookupError):
        return []
    return [int(child) for child in text.split()]


def environment_without_settings():
    """This environment without any BLITMARK_ setting, to which a run adds its own."""
    return {key: value for key, value in os.environ.items() if not key.startswith("BLITMARK_")}
