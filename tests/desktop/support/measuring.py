"""What the measuring scripts share: the memory figures of a flood and how a report is written."""

import json


def memory_figures(samples, started_s, flood_s, key, warm_up_s):
    """A memory figure over a flood: the idle sample before it, the highest, the last, and the growth
    during it: the highest of its second half (and after it) over the highest of its first half,
    leaving out its first warm_up_s, in which the heaps grow to their working size (collected and
    grown again in a saw-tooth, not a growth)."""
    warm_from = started_s + warm_up_s
    middle = warm_from + (flood_s - warm_up_s) / 2
    first_half = [s[key] for s in samples if warm_from <= s["s"] < middle]
    second_half = [s[key] for s in samples if s["s"] >= middle]
    growth = None
    if first_half and second_half:
        growth = 100.0 * (max(second_half) - max(first_half)) / max(first_half)
    return {"idle": samples[0][key], "highest": max(s[key] for s in samples), "last": samples[-1][key],
            "growth_percent": growth}


def write_report(report, path=None):
    """Prints the report and, given a path, writes it there too."""
    text = json.dumps(report, indent=2)
    print(text)
    if path:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text + "\n")
