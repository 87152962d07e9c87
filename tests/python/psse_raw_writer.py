"""Writes MATPOWER cases as PSS/E RAW texts of revision 33 or 35 for the RAW reader's round trips."""
import math

import numpy as np


def _load_case(path):
    import matpowercaseframes as casefr
    frames = casefr.CaseFrames(path)
    return (float(frames.baseMVA), frames.bus.values.astype(float), frames.gen.values.astype(float),
            frames.branch.values.astype(float))


def _fmt(v):
    return repr(float(v))


def case_to_raw(path, revision, cw=1, cz=1, cm=1, switched_shunt=False):
    """The RAW text of the MATPOWER case at `path`.

    Branches that the MATPOWER reader makes transformers (a tap, a shift or two base voltages) are
    written as two-winding transformers with the unit codes `cw`, `cz` and `cm`; the others as
    branches. `switched_shunt` adds an out-of-service switched shunt on the first bus.
    """
    sbase, bus, gen, branch = _load_case(path)
    kv = np.where(bus[:, 9] > 0, bus[:, 9], 100.0)
    kv_of = {int(b): k for b, k in zip(bus[:, 0], kv)}
    out = [f"0, {_fmt(sbase)}, {revision}, 0, 1, 60.0 / written by the round-trip test",
           "ROUND TRIP", "second header line"]
    if revision >= 34:
        out.append("GENERAL, THRSHZ=0.0001, PQBRAK=0.7, BLOWUP=5.0")
        out.append("0 / END OF SYSTEM-WIDE DATA, BEGIN BUS DATA")
    for row in bus:
        i = int(row[0])
        out.append(f"{i}, 'B{i}', {_fmt(kv_of[i])}, {int(row[1])}, {int(row[6])}, {int(row[10])}, 1, "
                   f"{_fmt(row[7])}, {_fmt(row[8])}, 1.1, 0.9, {_fmt(row[11])}, {_fmt(row[12])}")
    out.append("0 / END OF BUS DATA, BEGIN LOAD DATA")
    for row in bus:
        if row[2] != 0 or row[3] != 0:
            out.append(f"{int(row[0])}, '1', 1, {int(row[6])}, {int(row[10])}, {_fmt(row[2])}, {_fmt(row[3])}, "
                       "0.0, 0.0, 0.0, 0.0, 1, 1, 0")
    out.append("0 / END OF LOAD DATA, BEGIN FIXED SHUNT DATA")
    for row in bus:
        if row[4] != 0 or row[5] != 0:
            out.append(f"{int(row[0])}, '1', 1, {_fmt(row[4])}, {_fmt(row[5])}")
    out.append("0 / END OF FIXED SHUNT DATA, BEGIN GENERATOR DATA")
    for k, row in enumerate(gen):
        i = int(row[0])
        head = f"{i}, '{k + 1}', {_fmt(row[1])}, {_fmt(row[2])}, {_fmt(row[3])}, {_fmt(row[4])}, {_fmt(row[5])}, 0"
        if revision >= 35:
            head += ", 0"  # NREG
        out.append(head + f", {_fmt(row[6])}, 0.0, 1.0, 0.0, 0.0, 1.0, {1 if row[7] > 0 else 0}, 100.0, "
                   f"{_fmt(row[8])}, {_fmt(row[9])}, 1, 1.0")
    out.append("0 / END OF GENERATOR DATA, BEGIN BRANCH DATA")
    transformers = []
    for row in branch:
        f, t = int(row[0]), int(row[1])
        tap, shift = row[8], row[9]
        if kv_of[f] != kv_of[t] or tap not in (0.0, 1.0) or shift != 0.0:
            transformers.append(row)
            continue
        st = 1 if row[10] > 0 else 0
        if revision >= 34:
            out.append(f"{f}, {t}, '1', {_fmt(row[2])}, {_fmt(row[3])}, {_fmt(row[4])}, 'L{f}-{t}', "
                       f"{_fmt(row[5])}, {_fmt(row[6])}, {_fmt(row[7])}, 0,0,0,0,0,0,0,0,0, "
                       f"0.0, 0.0, 0.0, 0.0, {st}, 1, 0.0, 1, 1.0")
        else:
            out.append(f"{f}, {t}, '1', {_fmt(row[2])}, {_fmt(row[3])}, {_fmt(row[4])}, {_fmt(row[5])}, "
                       f"{_fmt(row[6])}, {_fmt(row[7])}, 0.0, 0.0, 0.0, 0.0, {st}, 1, 0.0, 1, 1.0")
    if revision >= 34:
        out.append("0 / END OF BRANCH DATA, BEGIN SYSTEM SWITCHING DEVICE DATA")
        out.append("0 / END OF SYSTEM SWITCHING DEVICE DATA, BEGIN TRANSFORMER DATA")
    else:
        out.append("0 / END OF BRANCH DATA, BEGIN TRANSFORMER DATA")
    s12 = 2.0 * sbase
    for k, row in enumerate(transformers):
        f, t = int(row[0]), int(row[1])
        r, x, b = row[2], row[3], row[4]
        tap = row[8] if row[8] > 0 else 1.0
        row_cz = cz if not (cz == 3 and x < 0) else 1
        row_cm = cm if not (cm == 2 and b > 0) else 1
        mag1, mag2 = 0.0, b
        if row_cm == 2:
            mag2 = -b * sbase / s12
        st = 1 if row[10] > 0 else 0
        out.append(f"{f}, {t}, 0, '{k + 1}', {cw}, {row_cz}, {row_cm}, {_fmt(mag1)}, {_fmt(mag2)}, 2, "
                   f"'T{k + 1}', {st}, 1, 1.0, 0, 1.0, 0, 1.0, 0, 1.0, '            ', 0")
        if row_cz == 1:
            out.append(f"{_fmt(r)}, {_fmt(x)}, {_fmt(sbase)}")
        elif row_cz == 2:
            out.append(f"{_fmt(r * s12 / sbase)}, {_fmt(x * s12 / sbase)}, {_fmt(s12)}")
        else:
            rs, xs = r * s12 / sbase, x * s12 / sbase
            out.append(f"{_fmt(rs * s12 * 1e6)}, {_fmt(math.hypot(rs, xs))}, {_fmt(s12)}")
        v1, v2 = kv_of[f], kv_of[t]
        nomv1 = nomv2 = 0.0
        w1, w2 = tap, 1.0
        if cw == 2:
            w1, w2 = tap * v1, v2
        elif cw == 3:
            nomv1, nomv2 = v1, v2
        rates = f"{_fmt(row[5])}, {_fmt(row[6])}, {_fmt(row[7])}"
        if revision >= 34:
            rates += ", 0,0,0,0,0,0,0,0,0"
            ctrl = "0, 0, 0, 1.1, 0.9, 1.1, 0.9, 33, 0, 0.0, 0.0, 0.0"
        else:
            ctrl = "0, 0, 1.1, 0.9, 1.1, 0.9, 33, 0, 0.0, 0.0, 0.0"
        out.append(f"{_fmt(w1)}, {_fmt(nomv1)}, {_fmt(row[9])}, {rates}, {ctrl}")
        out.append(f"{_fmt(w2)}, {_fmt(nomv2)}")
    out.append("0 / END OF TRANSFORMER DATA, BEGIN AREA DATA")
    out.append("0 / END OF AREA DATA, BEGIN TWO-TERMINAL DC DATA")
    out.append("0 / END OF TWO-TERMINAL DC DATA, BEGIN VOLTAGE SOURCE CONVERTER DATA")
    out.append("0 / END OF VOLTAGE SOURCE CONVERTER DATA, BEGIN IMPEDANCE CORRECTION DATA")
    out.append("0 / END OF IMPEDANCE CORRECTION DATA, BEGIN MULTI-TERMINAL DC DATA")
    out.append("0 / END OF MULTI-TERMINAL DC DATA, BEGIN MULTI-SECTION LINE DATA")
    out.append("0 / END OF MULTI-SECTION LINE DATA, BEGIN ZONE DATA")
    out.append("0 / END OF ZONE DATA, BEGIN INTER-AREA TRANSFER DATA")
    out.append("0 / END OF INTER-AREA TRANSFER DATA, BEGIN OWNER DATA")
    out.append("0 / END OF OWNER DATA, BEGIN FACTS DEVICE DATA")
    out.append("0 / END OF FACTS DEVICE DATA, BEGIN SWITCHED SHUNT DATA")
    if switched_shunt:
        i = int(bus[0, 0])
        if revision >= 35:
            out.append(f"{i}, '1', 1, 0, 0, 1.05, 0.95, 0, 0, 100.0, '', 25.0, 1, 2, 10.0")
        else:
            out.append(f"{i}, 1, 0, 0, 1.05, 0.95, 0, 100.0, '', 25.0, 2, 10.0")
    out.append("0 / END OF SWITCHED SHUNT DATA, BEGIN GNE DATA")
    out.append("0 / END OF GNE DATA, BEGIN INDUCTION MACHINE DATA")
    out.append("0 / END OF INDUCTION MACHINE DATA")
    out.append("Q")
    return "\n".join(out) + "\n"
