"""A stand-in for the real service's application, for the benchmarks: a single-page application of
about 3 MB of script in 36 modules, two style sheets and two web fonts, all with long-lived cache
headers; a first screen that waits for one API answer; and a "ready" beacon when that screen has
been drawn. Generated at bench time from a fixed seed, so every run serves the same bytes and no
blob is kept in the repository.

Every address under /app is the same document (the application routes in the page), so the menu's
navigation commands each load a new document that finds its scripts in the cache and waits for
the API again, as a real application's full navigation does."""

import hashlib
import json
import os
import random
import urllib.parse

MODULES = 36
SCRIPT_BYTES = 3 * 1024 * 1024
# Web fonts: the system's own faces served as the application's, read at bench time.
FONTS = [("Firm Sans", "normal", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
         ("Firm Sans", "bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")]
IMMUTABLE = {"Cache-Control": "public, max-age=31536000, immutable"}
ROUTES = ["/app", "/app/matters", "/app/vault", "/app/calendar", "/app/billing", "/app/assistant",
          "/app/matters/new", "/app/billing/new", "/app/settings", "/app/help", "/app/tasks",
          "/app/compliance"]
SEED = 20270105


def hashed(name, body):
    stem, ext = os.path.splitext(name)
    return f"/assets/{stem}.{hashlib.sha256(body).hexdigest()[:10]}{ext}"


def module_source(index, size, rng):
    """One module: a table of strings, many small functions that a start-up mostly only parses,
    and an init that runs a share of them, as bundled application code does."""
    words = ["matter", "client", "invoice", "deadline", "hearing", "retainer", "ledger", "trust",
             "conflict", "document", "billing", "calendar", "court", "filing", "note", "task"]
    parts = [f"// module {index}: generated for the benchmark\n",
             f"export const strings{index} = {json.dumps([' '.join(rng.choice(words) for _ in range(4)) for _ in range(120)])};\n"]
    functions = []
    n = 0
    while sum(len(p) for p in parts) < size - 400:
        a, b, c = rng.randrange(3, 97), rng.randrange(3, 97), rng.randrange(2, 9)
        name = f"f{index}_{n}"
        parts.append(
            f"function {name}(x, y) {{\n"
            f"  let s = {a};\n"
            f"  for (let i = 0; i < (x | 0) % {c + 5}; i++) s = (s * {b} + i + (y ? y.length : 0)) % 65521;\n"
            f"  const o = {{ id: '{name}', k: s, label: strings{index}[s % strings{index}.length] }};\n"
            f"  return o.k > {a * 300} ? o.label.toUpperCase() : o.label + ':' + o.k;\n}}\n")
        functions.append(name)
        n += 1
    run = functions[::7]
    parts.append(f"export function init{index}(app) {{\n  let acc = 0;\n"
                 f"  for (const f of [{', '.join(run)}]) acc += f(app.seed, app.route).length;\n"
                 f"  app.modules.push({{ name: 'm{index}', size: {n}, acc }});\n}}\n")
    parts.append(f"export const all{index} = [{', '.join(functions)}];\n")
    return "".join(parts)


MAIN = """// the entry module: every other module is a static import, as a bundler leaves them
{imports}
const app = {{ seed: 7, route: location.pathname, modules: [] }};
{inits}
function beacon(event, data) {{
  fetch('/beacon?event=' + event + '&href=' + encodeURIComponent(location.href) +
        '&data=' + encodeURIComponent(data === undefined ? '' : String(data)));
}}
addEventListener('load', () => beacon('load', innerWidth + 'x' + innerHeight));
const prefs = JSON.parse(localStorage.getItem('prefs') || 'null') || {{ density: 'comfortable', visits: 0 }};
prefs.visits += 1;
localStorage.setItem('prefs', JSON.stringify(prefs));
const response = await fetch('/api/bootstrap?route=' + encodeURIComponent(location.pathname),
                             {{ credentials: 'same-origin' }});
const data = await response.json();
const root = document.getElementById('root');
const header = document.createElement('header');
header.textContent = data.firm + ' · ' + data.screen;
const list = document.createElement('ul');
for (const row of data.rows) {{
  const item = document.createElement('li');
  const title = document.createElement('strong');
  title.textContent = row.title;
  const detail = document.createElement('span');
  detail.textContent = row.client + ' · ' + row.due + ' · ' + row.hours + ' h';
  item.append(title, detail);
  list.append(item);
}}
root.replaceChildren(header, list);
document.title = 'ORVANE · ' + data.screen;
// Ready when the first screen has been drawn: the frame after the one that carries it.
requestAnimationFrame(() => requestAnimationFrame(() => {{
  performance.mark('ready');
  beacon('ready', app.modules.length + ' modules, visit ' + prefs.visits + ', ' + innerWidth + 'x' + innerHeight);
}}));
"""

DOCUMENT = """<!doctype html><html><head><meta charset="utf-8"><title>ORVANE</title>
<meta name="viewport" content="width=device-width">
{preloads}
<link rel="stylesheet" href="{css0}"><link rel="stylesheet" href="{css1}">
<script type="module" src="{main}"></script>
</head><body><div id="root" class="loading"></div></body></html>"""


def style_sheets(fonts, rng):
    faces = "".join(f"@font-face {{ font-family: '{family}'; font-weight: {weight}; "
                    f"src: url('{path}') format('truetype'); font-display: block; }}\n"
                    for family, weight, path in fonts)
    base = faces + ("body { margin: 0; font-family: 'Firm Sans', sans-serif; background: #f7f7f5; color: #222; }\n"
                    "header { font-weight: bold; padding: 12px 20px; background: #fafafa; border-bottom: 1px solid #ddd; }\n"
                    "ul { list-style: none; margin: 0; padding: 0 20px; } li { padding: 6px 0; border-bottom: 1px solid #eee; }\n"
                    "li strong { display: block; } li span { color: #666; }\n")
    # Rules of components not on the first screen, as a real style sheet carries.
    extra = "".join(f".c{i} .e{rng.randrange(1000)} {{ padding: {rng.randrange(20)}px; "
                    f"color: #{rng.randrange(0x1000000):06x}; }}\n" for i in range(3000))
    return base, extra


class Application:
    """The generated files, and what serves them on a harness Service."""

    def __init__(self, seed=SEED):
        rng = random.Random(seed)
        self.assets = {}  # path -> (content type, body)
        names = []
        for i in range(1, MODULES):
            body = module_source(i, SCRIPT_BYTES // MODULES, rng).encode()
            path = hashed(f"m{i:02d}.js", body)
            self.assets[path] = ("text/javascript", body)
            names.append((i, path))
        main = MAIN.format(imports="\n".join(f"import {{ init{i} }} from '{p}';" for i, p in names),
                           inits="\n".join(f"init{i}(app);" for i, _ in names)).encode()
        self.main = hashed("main.js", main)
        self.assets[self.main] = ("text/javascript", main)
        fonts = []
        for n, (family, weight, source) in enumerate(FONTS):
            with open(source, "rb") as f:
                body = f.read()
            path = hashed(f"font{n}.ttf", body)
            self.assets[path] = ("font/ttf", body)
            fonts.append((family, weight, path))
        css = [s.encode() for s in style_sheets(fonts, rng)]
        self.css = [hashed(f"app{n}.css", body) for n, body in enumerate(css)]
        for path, body in zip(self.css, css):
            self.assets[path] = ("text/css", body)
        preloads = "\n".join(f'<link rel="modulepreload" href="{p}">' for _, p in names)
        self.document = DOCUMENT.format(preloads=preloads, css0=self.css[0], css1=self.css[1],
                                        main=self.main)
        self.script_bytes = sum(len(b) for t, b in self.assets.values() if t == "text/javascript")
        self.script_files = sum(1 for t, _ in self.assets.values() if t == "text/javascript")

    def summary(self):
        return (f"{self.script_files} script files, {self.script_bytes / 1048576:.1f} MiB of script, "
                f"2 style sheets, 2 web fonts, all cached for a year; one API answer before the first screen")

    def install(self, service):
        for path, (content_type, body) in self.assets.items():
            service.page(path, body, content_type, IMMUTABLE)
        for route in ROUTES:
            service.page(route, self.document)
        service.page("/api/bootstrap", b"{}", "application/json")
        service.dynamic("/api/bootstrap", bootstrap)
        return self


def bootstrap(request):
    """The API's answer: the first screen's rows, and a session cookie set once and then sent back."""
    route = urllib.parse.parse_qs(request["query"]).get("route", ["/app"])[0]
    rng = random.Random(route)
    rows = [{"title": f"Matter {rng.randrange(10000, 99999)}: {rng.choice(['Lease', 'Estate', 'Merger', 'Claim'])}",
             "client": rng.choice(["Hale & Co", "Ng Family Trust", "Ortiz Ltd", "Brant LLP"]),
             "due": f"2027-0{rng.randrange(1, 10)}-{rng.randrange(10, 29)}", "hours": rng.randrange(1, 80)}
            for _ in range(60)]
    body = json.dumps({"firm": "Example Law", "screen": route.rsplit("/", 1)[-1] or "app", "rows": rows,
                       "signed_in": "session=" in request["cookie"]}).encode()
    headers = {}
    if "session=" not in request["cookie"]:
        headers["Set-Cookie"] = "session=bench-session-1; Path=/; Secure; HttpOnly; Max-Age=604800; SameSite=Lax"
    return body, headers
