// The simulator's page: shows the panel, pads and output of the run that
// the server reports on /api/events, and posts the device's controls back.
"use strict";

const $ = (id) => document.getElementById(id);

// Pads as they sit on the device: 13-16 on top, 1-4 at the bottom.
const PAD_ROWS = [[13, 14, 15, 16], [9, 10, 11, 12], [5, 6, 7, 8], [1, 2, 3, 4]];
const WHEEL_GAP_MS = 40;

const view = {
  state: null,     // the last state the server sent
  frameSeq: 0,     // the frame now on the canvas
  fetching: false,
  image: null,     // the frame as ImageData, kept for rescaling
  scale: 0,
};
window.vxsim = view; // for the browser tests and the curious

function post(path, params) {
  const q = new URLSearchParams(params).toString();
  return fetch(path + (q ? "?" + q : ""), { method: "POST" });
}

// Controls go out one at a time, so that a quick turn and push arrive in
// the order they were made.
let controls = Promise.resolve();
function control(params) {
  controls = controls.then(() => post("/api/input", params)).catch(() => {});
  return controls;
}

// --- panel

// The room that the page keeps beside and below the panel: the controls,
// the program's column, the header, the settings row, gaps and paddings.
const ROOM_BESIDE = 600, ROOM_BELOW = 140;

// The largest whole scale at which the panel leaves that room free, so that
// panel and pads fit the window together.
function pickScale(width, height) {
  const across = (window.innerWidth - ROOM_BESIDE) / width;
  const down = (window.innerHeight - ROOM_BELOW) / height;
  return Math.max(1, Math.min(4, Math.floor(Math.min(across, down))));
}

// Each panel pixel becomes a whole number of device pixels: the canvas's
// backing store is sized in device pixels and drawn without smoothing.
function paint() {
  if (!view.image) return;
  const canvas = $("panel");
  const w = view.image.width, h = view.image.height;
  const dpr = window.devicePixelRatio || 1;
  const k = Math.max(1, Math.round(view.scale * dpr));
  if (canvas.width !== w * k || canvas.height !== h * k) {
    canvas.width = w * k;
    canvas.height = h * k;
  }
  canvas.style.width = (w * k) / dpr + "px";
  canvas.style.height = (h * k) / dpr + "px";
  const raw = document.createElement("canvas");
  raw.width = w;
  raw.height = h;
  raw.getContext("2d").putImageData(view.image, 0, 0);
  const ctx = canvas.getContext("2d");
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(raw, 0, 0, w * k, h * k);
}

async function fetchFrame() {
  if (view.fetching) return;
  view.fetching = true;
  try {
    while (view.state && view.state.frame !== view.frameSeq) {
      const res = await fetch("/api/frame", { cache: "no-store" });
      const w = Number(res.headers.get("X-Frame-Width"));
      const h = Number(res.headers.get("X-Frame-Height"));
      const seq = Number(res.headers.get("X-Frame-Seq"));
      const data = new Uint8ClampedArray(await res.arrayBuffer());
      if (w > 0 && h > 0 && data.length === w * h * 4) {
        if (!view.scale) {
          view.scale = pickScale(w, h);
          $("scale").value = String(view.scale);
        }
        view.image = new ImageData(data, w, h);
        paint();
      }
      view.frameSeq = seq;
      document.body.dataset.frame = String(seq);
    }
  } catch (e) {
    console.warn("frame", e);
  } finally {
    view.fetching = false;
  }
}

// A click leaves the focus where it was: a control that took it would be
// scrolled into view, moving the panel, and would keep the Enter key.
function keepFocus(element) {
  element.addEventListener("mousedown", (e) => e.preventDefault());
}

// --- pads

function buildPads() {
  const box = $("pads");
  for (const row of PAD_ROWS)
    for (const pad of row) {
      const b = document.createElement("button");
      b.type = "button";
      b.textContent = String(pad);
      b.dataset.pad = String(pad);
      b.dataset.rgb = "0,0,0";
      b.title = "Pad " + pad;
      keepFocus(b);
      b.addEventListener("click", () =>
        control({ control: "pad", pad, velocity: $("velocity").value }));
      box.appendChild(b);
    }
}

// The surface takes 0-127 per channel.
function padColour([r, g, b]) {
  const s = (c) => Math.round((c * 255) / 127);
  return r || g || b ? `rgb(${s(r)}, ${s(g)}, ${s(b)})` : "";
}

function showPads(pads) {
  pads.forEach((rgb, i) => {
    const b = document.querySelector(`#pads [data-pad="${i + 1}"]`);
    const text = rgb.join(",");
    if (b.dataset.rgb === text) return;
    b.dataset.rgb = text;
    b.style.background = padColour(rgb);
  });
}

// --- program

function describeEnd(s) {
  if (s.running) return "running";
  if (!s.exited) return `ended by signal ${s.signal}`;
  return `exited with status ${s.status}`;
}

// The four lines that vxboot pick and vxrecords pick print for the calling script.
function chosenLines(s) {
  if (s.running || !s.exited || s.status !== 0) return null;
  const lines = s.out.split("\n");
  if (lines[lines.length - 1] === "") lines.pop();
  return lines.length === 4 ? lines : null;
}

function showState(s) {
  const restarted = !view.state || view.state.run !== s.run;
  view.state = s;
  $("command").textContent = s.command;
  const status = $("status");
  status.textContent = describeEnd(s);
  status.classList.toggle("ended", !s.running);
  document.body.dataset.running = String(s.running);
  $("surface").textContent = s.surface ? "surface initialised" : "";
  if ($("out").textContent !== s.out) $("out").textContent = s.out;
  if ($("err").textContent !== s.err) $("err").textContent = s.err;
  const lines = chosenLines(s);
  $("chosen").hidden = !lines;
  document.querySelectorAll("#chosen td").forEach((td) => {
    td.textContent = lines ? lines[Number(td.dataset.line)] : "";
  });
  if (restarted) {
    $("portrait").checked = s.portrait;
    $("noauto").checked = s.noauto;
    document.querySelectorAll("#buttons .latch").forEach((b) => b.setAttribute("aria-pressed", "false"));
  }
  showPads(s.pads);
  fetchFrame();
}

function follow() {
  const events = new EventSource("/api/events");
  events.onmessage = (e) => showState(JSON.parse(e.data));
}

// --- controls

function push() {
  const enc = $("encoder");
  enc.classList.add("pushed");
  setTimeout(() => enc.classList.remove("pushed"), 120);
  control({ control: "push" });
}

function turn(steps) {
  control({ control: "turn", steps });
}

let lastWheel = 0;
function onWheel(e) {
  e.preventDefault();
  const now = performance.now();
  if (now - lastWheel < WHEEL_GAP_MS || e.deltaY === 0) return;
  lastWheel = now;
  turn(e.deltaY > 0 ? 1 : -1);
}

function setLatch(b, down) {
  b.setAttribute("aria-pressed", String(down));
  control({ control: down ? "press" : "release", button: b.dataset.button });
}

function bindButtons() {
  document.querySelectorAll("#buttons button").forEach(keepFocus);
  document.querySelectorAll("#buttons .latch").forEach((b) =>
    b.addEventListener("click", () => setLatch(b, b.getAttribute("aria-pressed") !== "true")));
  document.querySelectorAll("#buttons .momentary").forEach((b) => {
    const release = () => {
      if (!b.classList.contains("down")) return;
      b.classList.remove("down");
      control({ control: "release", button: b.dataset.button });
    };
    b.addEventListener("pointerdown", () => {
      b.classList.add("down");
      control({ control: "press", button: b.dataset.button });
    });
    b.addEventListener("pointerup", release);
    b.addEventListener("pointerleave", release);
  });
  $("power").addEventListener("click", () => control({ control: "power" }));
}

// Keys meant for a form field stay there; a focused button does not keep
// Enter (it would hit that pad again instead of pushing the encoder).
function typing(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement;
}

function bindKeys() {
  const shift = document.querySelector('#buttons [data-button="shift"]');
  document.addEventListener("keydown", (e) => {
    if (e.key === "Shift" && !e.repeat && shift.getAttribute("aria-pressed") !== "true")
      return setLatch(shift, true);
    if (typing(e.target) || e.altKey || e.ctrlKey || e.metaKey) return;
    const steps = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 }[e.key];
    if (steps) {
      e.preventDefault();
      turn(steps);
    } else if (e.key === "Enter" && !e.repeat) {
      e.preventDefault();
      push();
    }
  });
  document.addEventListener("keyup", (e) => {
    if (e.key === "Shift" && shift.getAttribute("aria-pressed") === "true") setLatch(shift, false);
  });
}

function restart(extra) {
  post("/api/restart", {
    portrait: $("portrait").checked ? 1 : 0,
    noauto: $("noauto").checked ? 1 : 0,
    ...extra,
  });
}

function init() {
  buildPads();
  bindButtons();
  bindKeys();
  const enc = $("encoder");
  enc.addEventListener("click", push);
  enc.addEventListener("wheel", onWheel, { passive: false });
  $("panel").addEventListener("wheel", onWheel, { passive: false });
  $("velocity").addEventListener("input", () => { $("velocity-value").textContent = $("velocity").value; });
  $("scale").addEventListener("change", () => { view.scale = Number($("scale").value); paint(); });
  $("portrait").addEventListener("change", () => restart());
  $("restart").addEventListener("click", () => restart());
  window.addEventListener("resize", paint);
  follow();
}

init();
