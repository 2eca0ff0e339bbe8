#!/usr/bin/env python3
"""Writes the demo design examples/demo/amp.* from analytic waveforms.

  amp.sp   the input file (a small netlist; the design opens from it)
  amp.tr0  transient: an RC low-pass driven by a 1 V step, for three values of the
           resistor (an outer sweep "rval"), nodes v(in), v(out) and the current i(r1)
  amp.mt0  measurements of the transient: the 10-90 % rise time per resistor value
  amp.ac0  AC: a one-pole amplifier (gain 100, pole at 1 kHz), complex v(out)
  amp.sw0  DC sweep: a diode-like transfer curve v(out) over the input 0 to 1 V

All files are post-processing text, version 9601: a fixed-width header, 8-character
type codes, blank-separated names, the end mark, then 11-character value fields, seven
to a line. Run it from anywhere; it rewrites the files in place.
"""
import cmath
import math
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo")
END = 1e30  # ends an outer sweep in the position of the independent variable


def field(x):
    """One 11-character value field in the simulator's own style: 0.37809E+00, -.52143E-02."""
    if x == 0:
        return "0.00000E+00"
    m, e = abs(x), 0
    while m >= 1.0:
        m /= 10.0
        e += 1
    while m < 0.1:
        m *= 10.0
        e -= 1
    digits = int(round(m * 100000))
    if digits >= 100000:  # rounding carried into a new digit
        digits //= 10
        e += 1
    sign = "-" if x < 0 else "0"
    text = "%s.%05dE%+03d" % (sign, digits, e)
    assert len(text) == 11, text
    return text


def header(codes, names, sweep_names=(), outer_count=0, title="sondrx demo design"):
    a = len(codes) - 0  # the independent variable and every signal are in the first group
    head = "%04d%04d%04d%4s%4s%4s" % (a, 0, len(sweep_names), "", "9601", "")
    head += ("%-64s" % title)[:64]
    head += ("%-24s" % "12/27/2026      12:00:00")[:24]
    head += " " * 72
    head += "%4d" % outer_count
    head += " " * 76
    head += "".join("%-8d" % c for c in codes)
    # Line ends do not count inside the fixed fields; wrap at 80 for readability,
    # and wrap the names at blanks.
    lines = [head[i:i + 80] for i in range(0, len(head), 80)]
    line = lines.pop() if len(lines[-1]) < 80 else ""
    for w in list(names) + list(sweep_names):
        if len(line) + len(w) + 1 > 80:
            lines.append(line)
            line = ""
        line += w + " "
    lines.append(line)
    return "\n".join(lines) + "\n$&%#\n"


def data(values):
    out = []
    for i in range(0, len(values), 7):
        out.append("".join(field(v) for v in values[i:i + 7]))
    return "\n".join(out) + "\n"


def write(name, text):
    path = os.path.join(HERE, name)
    tmp = path + ".tmp"
    with open(tmp, "w", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def transient():
    c = 1e-9
    rvals = [1e3, 2e3, 4e3]
    n = 201
    tstop = 20e-6
    values, rises = [], []
    for r in rvals:
        tau = r * c
        values.append(r)  # the outer-sweep parameter
        for k in range(n):
            t = tstop * k / (n - 1)
            vin = 1.0 if k > 0 else 0.0
            vout = 1.0 - math.exp(-t / tau) if k > 0 else 0.0
            values += [t, vin, vout, (vin - vout) / r]
        values.append(END)
        rises.append(tau * math.log(9.0))
    write("amp.tr0", header([1, 1, 1, 8], ["TIME", "v(in", "v(out", "i(r1"], ["rval"], len(rvals))
          + data(values))
    rows = "".join("  %-16s %-16s %-16s %-16s\n" % (field(r), field(t), "25.0000", "1")
                   for r, t in zip(rvals, rises))
    write("amp.mt0", "$DATA1 SOURCE='sondrx' VERSION='1.0' PARAM_COUNT=0\n"
          ".TITLE '* rc step response'\n"
          " rval             trise            temper           alter#\n" + rows)


def ac():
    values = []
    for k in range(61):  # 10 Hz to 10 MHz, 10 points a decade
        f = 10.0 ** (1 + k / 10.0)
        h = 100.0 / (1 + 1j * f / 1e3)
        values += [f, 1.0, 0.0, h.real, h.imag]
    write("amp.ac0", header([2, 1, 1], ["HERTZ", "v(in", "v(out"]) + data(values + [END]))


def dc():
    values = []
    for k in range(101):
        v = k / 100.0
        values += [v, v, 1e-3 * (math.exp(v / 0.1) - 1) / (math.exp(10) - 1)]
    write("amp.sw0", header([3, 1, 8], ["VOLTS", "v(in", "i(d1"]) + data(values + [END]))


def netlist():
    write("amp.sp", "* sondrx demo design: an RC step, a one-pole amplifier, a diode sweep\n"
          "vin in 0 pulse 0 1 0\nr1 in out rval\nc1 out 0 1n\n"
          ".param rval=1k\n.tran 0.1u 20u sweep rval list 1k 2k 4k\n"
          ".ac dec 10 10 10meg\n.dc vin 0 1 0.01\n"
          ".measure tran trise trig v(out) val=0.1 rise=1 targ v(out) val=0.9 rise=1\n.end\n")


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    netlist()
    transient()
    ac()
    dc()
