#!/usr/bin/env python3
"""The manual pages against the programs' own --help: every command and option the help names is in the
page, and the page names none the help does not.

Usage: manpage-check.py <bin folder> <man page folder>"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"--[a-z0-9][a-z0-9-]*")


def run(program, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([program, *args], capture_output=True, text=True, env=env, check=True).stdout


def page_text(path, program):
    """The page's source with its escapes for the minus and the fonts taken out, without the example lines
    that run another program."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"\\f[BIRP]|\\&", "", text.replace("\\-", "-"))
    return "\n".join(l for l in text.splitlines() if not re.match(rf"korven-(?!{program[7:]}\\b)\S+ ", l))


def sections(text, macro):
    """{heading: body} of every `.SH`/`.SS` heading in text."""
    parts = re.split(rf"^\.{macro} +\"?([^\"\n]*)\"?\n", text, flags=re.M)
    return {parts[i].strip(): parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def cli_help(text):
    """({command: options of its usage lines and summary}, options named elsewhere in the help)."""
    commands, general, current = {}, set(), None
    for line in text.splitlines():
        m = re.match(r"  korven-cli (\S+)", line)
        if m and not m.group(1).startswith(("-", "[")):
            current = m.group(1)
            commands[current] = set()
        elif m or not line.startswith("      "):
            current = None
        if current:
            commands[current] |= set(OPTION.findall(line))
        else:
            general |= set(OPTION.findall(line))
    return commands, general


def compare(what, in_help, in_page):
    out = []
    if in_help - in_page:
        out.append(f"{what}: in the help, not in the page: {sorted(in_help - in_page)}")
    if in_page - in_help:
        out.append(f"{what}: in the page, not in the help: {sorted(in_page - in_help)}")
    return out


def main():
    bin_dir, man_dir = sys.argv[1], sys.argv[2]
    failures = []

    cli = os.path.join(bin_dir, "korven-cli")
    commands, general = cli_help(run(cli, "--help"))
    for name in sorted(set(commands) - {"help"}):  # each command's own help says the same as its lines in the whole text
        own, _ = cli_help(run(cli, "help", name))
        failures += compare(f"korven-cli help {name}", commands[name], own.get(name, set()))
    page = page_text(os.path.join(man_dir, "korven-cli.1"), "korven-cli")
    top = sections(page, "SH")
    described = sections(top.get("COMMANDS", ""), "SS")
    failures += compare("korven-cli commands", set(commands), set(described))
    for name in set(commands) & set(described):
        failures += compare(f"korven-cli {name}", commands[name], set(OPTION.findall(described[name])))
    elsewhere = set().union(*(OPTION.findall(body) for head, body in top.items() if head != "COMMANDS"))
    every_help_option = general.union(*commands.values())
    failures += compare("korven-cli outside the commands", general, general & set(OPTION.findall(page)))
    failures += compare("korven-cli outside the commands", elsewhere & every_help_option, elsewhere)
    for head in ("EXIT STATUS", "PORTS", "EXAMPLES"):
        if head not in top:
            failures.append(f"korven-cli: the page has no {head}")

    for program, args in (("korven-vbus", ["--help"]), ("korven-configurator", ["--help"])):
        path = os.path.join(bin_dir, program)
        if not os.path.exists(path):
            continue
        helped = set(OPTION.findall(run(path, *args)))
        paged = set(OPTION.findall(page_text(os.path.join(man_dir, program + ".1"), program)))
        failures += compare(program, helped, paged)

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
