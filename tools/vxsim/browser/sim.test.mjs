// The simulator's page in a real browser: Debian's chromium driven by
// playwright-core. Each test starts vxsim on examples/autorun with
// `vxboot pick` (no countdown, so nothing happens unless the test acts),
// opens the page and works the controls as a user would.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const build = process.env.VXSIM_BUILD || path.join(root, "build/native");
const vxsimBin = path.join(build, "tools/vxsim/vxsim");
const vxbootBin = path.join(build, "src/boot/vxboot");
const autorun = path.join(root, "examples/autorun");
const STEP_MS = 10000;

const SELECTED = "127,92,6"; // 7F 5C 06
const OTHER = "10,8,22";     // 0A 08 16

function chromiumPath() {
  return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

// vxsim on a free port; resolves with its address once it printed it.
function startSimulator(dir) {
  const sim = spawn(vxsimBin, ["--port", "0", "vxboot", "pick", autorun, path.join(dir, "state")], {
    cwd: root,
    env: { ...process.env, VXBOOT_NOAUTO: "1" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let err = "";
  sim.stderr.on("data", (d) => { err += d; });
  const address = new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("vxsim printed no address: " + err)), STEP_MS);
    sim.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) {
        clearTimeout(timer);
        resolve(m[0]);
      }
    });
    sim.on("exit", (code) => reject(new Error(`vxsim exited with ${code}: ${err}`)));
  });
  return { sim, address };
}

function stopped(sim) {
  if (sim.exitCode !== null || sim.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => sim.kill("SIGKILL"), 5000);
    sim.on("exit", () => {
      clearTimeout(kill);
      resolve();
    });
    sim.kill("SIGTERM");
  });
}

// One simulator and one browser page for the body of a test; both go at the end.
async function withPage(body) {
  const dir = mkdtempSync(path.join(tmpdir(), "vxsim-browser-"));
  const { sim, address } = startSimulator(dir);
  let context;
  try {
    const url = await address;
    context = await chromium.launchPersistentContext(path.join(dir, "profile"), {
      executablePath: chromiumPath(),
      headless: true,
      viewport: { width: 1280, height: 720 },
      args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    context.setDefaultTimeout(STEP_MS);
    const page = context.pages()[0] || (await context.newPage());
    await page.goto(url);
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 0);
    await body(page, dir);
  } finally {
    if (context) await context.close();
    await stopped(sim);
    rmSync(dir, { recursive: true, force: true });
  }
}

const panelPixels = (page) => page.evaluate(() => document.getElementById("panel").toDataURL());
const frameNumber = (page) => page.evaluate(() => Number(document.body.dataset.frame));
const padRgb = (page, pad) => page.getAttribute(`#pads [data-pad="${pad}"]`, "data-rgb");

async function nextFrame(page, after) {
  await page.waitForFunction((n) => Number(document.body.dataset.frame) > n, after);
}

test("turning and pushing the encoder boots the entry shown", { timeout: 60000 }, async () => {
  const ids = execFileSync(vxbootBin, ["list", autorun, "/nonexistent/state"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] })
    .split("\n").filter((l) => l).map((l) => l.slice(2).split(/\s+/)[0]);
  await withPage(async (page) => {
    const before = await panelPixels(page);
    let frame = await frameNumber(page);

    await page.hover("#encoder");
    await page.mouse.wheel(0, 100); // one step forward
    await nextFrame(page, frame);
    frame = await frameNumber(page);
    assert.notEqual(await panelPixels(page), before, "the panel image changed after the turn");

    await page.keyboard.press("ArrowDown"); // and one more
    await nextFrame(page, frame);
    await page.keyboard.press("Enter");

    await page.waitForSelector("#chosen:not([hidden])");
    assert.equal(await page.textContent('#chosen td[data-line="0"]'), ids[2]);
    assert.equal(await page.textContent("#status"), "exited with status 0");
    assert.match(await page.textContent("#err"), new RegExp(`vxboot: chose ${ids[2]}\\n`));
  });
});

test("the Shift key held with Enter pins the entry shown without booting it", { timeout: 60000 }, async () => {
  const ids = execFileSync(vxbootBin, ["list", autorun, "/nonexistent/state"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] })
    .split("\n").filter((l) => l).map((l) => l.slice(2).split(/\s+/)[0]);
  await withPage(async (page, dir) => {
    const state = path.join(dir, "state");
    let frame = await frameNumber(page);
    await page.hover("#encoder");
    await page.keyboard.press("ArrowDown");
    await nextFrame(page, frame);
    frame = await frameNumber(page);
    await page.keyboard.down("Shift");
    await page.keyboard.press("Enter");
    await page.keyboard.up("Shift");
    await nextFrame(page, frame); // the mark and the note
    const deadline = Date.now() + STEP_MS;
    while (!(existsSync(state) && readFileSync(state, "utf8").includes(`pin=${ids[1]}\n`)) && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 50));
    assert.match(readFileSync(state, "utf8"), new RegExp(`^pin=${ids[1]}$`, "m"));
    assert.ok(await page.isHidden("#chosen"), "nothing was chosen");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#chosen:not([hidden])");
    assert.equal(await page.textContent('#chosen td[data-line="0"]'), ids[1]);
  });
});

test("the pads show the selection in the colours last sent", { timeout: 60000 }, async () => {
  await withPage(async (page) => {
    await page.waitForFunction((c) => document.querySelector('#pads [data-pad="1"]').dataset.rgb === c, SELECTED);
    assert.equal(await padRgb(page, 2), OTHER);
    assert.equal(await padRgb(page, 16), "0,0,0", "a pad without an entry is dark");

    await page.click('#pads [data-pad="4"]');
    await page.waitForFunction((c) => document.querySelector('#pads [data-pad="4"]').dataset.rgb === c, SELECTED);
    assert.equal(await padRgb(page, 1), OTHER);
    const shown = await page.$eval('#pads [data-pad="4"]', (b) => getComputedStyle(b).backgroundColor);
    assert.equal(shown, "rgb(255, 185, 12)");

    // A hit softer than velocity 12 is not a hit: the selection stays.
    await page.$eval("#velocity", (v) => { v.value = "11"; v.dispatchEvent(new Event("input")); });
    await page.click('#pads [data-pad="6"]');
    await page.keyboard.press("ArrowUp"); // then one step back from pad 4
    await page.waitForFunction((c) => document.querySelector('#pads [data-pad="3"]').dataset.rgb === c, SELECTED);
    assert.equal(await padRgb(page, 6), OTHER);
    assert.equal(await padRgb(page, 4), OTHER);
  });
});

// The panel and every pad inside the 1280 x 720 viewport, with the page not scrolled.
function layoutInView() {
  const shown = [document.getElementById("panel"), ...document.querySelectorAll("#pads button")];
  const outside = shown.map((e) => e.getBoundingClientRect())
    .filter((b) => b.top < 0 || b.left < 0 || b.bottom > window.innerHeight || b.right > window.innerWidth);
  return { shown: shown.length, outside: outside.length, scrollY: window.scrollY };
}

test("at 1280 x 720 the panel and all pads stay in view when a pad is hit", { timeout: 60000 }, async () => {
  await withPage(async (page) => {
    const fits = { shown: 17, outside: 0, scrollY: 0 };
    assert.deepEqual(await page.evaluate(layoutInView), fits, "before the hit");
    await page.click('#pads [data-pad="7"]');
    await page.waitForFunction((c) => document.querySelector('#pads [data-pad="7"]').dataset.rgb === c, SELECTED);
    assert.deepEqual(await page.evaluate(layoutInView), fits, "after the hit");
  });
});
