// The page JxVRes writes, opened in a real browser: Debian's Chromium, headless, driven by
// playwright-core. A question file with hostile texts, CP437 letters, a question of 30 answers,
// one without votes and a deleted one is published with -f html; the page is then checked as
// rendered, at a phone's width and at a desktop's: every question, answer and count is on it,
// each bar is as wide as its share of the votes, no hostile text ran or became an element,
// nothing was loaded from elsewhere and nothing is wider than the screen. Screenshots of both
// widths are kept in the output directory.
//
//   node page_in_browser.mjs path/to/JxVRes output-directory
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const [program, outputDirectory] = process.argv.slice(2);
if (!program || !outputDirectory) {
  console.error("usage: node page_in_browser.mjs JxVRes output-directory");
  process.exit(2);
}

// ---- The question file: records of 1107 bytes, as the door stores them.
function questionRecord({ text, answers, votes, creator = "Ann Lee", own = 0, deleted = 0 }) {
  const record = Buffer.alloc(1107);
  Buffer.from(text, "latin1").copy(record, 0, 0, 70);
  answers.forEach((answer, i) => Buffer.from(answer, "latin1").copy(record, 71 + 31 * i, 0, 30));
  record.writeInt16LE(answers.length, 1001);
  votes.forEach((count, i) => record.writeUInt16LE(count, 1003 + 2 * i));
  record.writeUInt16LE(votes.reduce((a, b) => a + b, 0), 1063);
  record[1065] = own;
  record[1066] = deleted;
  Buffer.from(creator, "latin1").copy(record, 1067, 0, 35);
  record.writeInt32LE(1700000000, 1103);
  return record;
}

// CP437 bytes (written here as latin1 code units) and what they show in Unicode.
const CP437 = { "\x82": "é", "\x9c": "£", "\x84": "ä" };
const unicode = (text) =>
  [...text].filter((c) => c.charCodeAt(0) >= 0x20 && c.charCodeAt(0) !== 0x7f)
    .map((c) => CP437[c] ?? c).join("");

const thirty = Array.from({ length: 30 }, (_, i) => `Answer number ${i + 1}`);
const QUESTIONS = [
  {
    text: "<script>alert(1)</script> caf\x82?",
    answers: ["<img src=x onerror=alert(2)>", "Tea\x1b[2J & \"milk\"", "'single' \x9c"],
    votes: [5, 0, 2],
    creator: "Bob <b>bold</b>\x07",
    own: 1,
  },
  { text: "A deleted question", answers: ["gone"], votes: [3], deleted: 1 },
  { text: "Which editor?", answers: ["vi", "emacs", "nano"], votes: [1, 1, 1] },
  { text: "Nobody voted yet", answers: ["yes", "no"], votes: [0, 0] },
  { text: "Thirty answers, k\x84se", answers: thirty, votes: thirty.map((_, i) => (i * 7) % 11) },
];
const LISTED = QUESTIONS.filter((q) => !q.deleted);

const data = fs.mkdtempSync(path.join(os.tmpdir(), "jxvres-page-"));
fs.writeFileSync(path.join(data, "JXV30.QST"), Buffer.concat(QUESTIONS.map(questionRecord)));
fs.mkdirSync(outputDirectory, { recursive: true });
const page = path.join(outputDirectory, "results.html");
execFileSync(program, ["-D", data, "-f", "html", "-o", page], { stdio: "inherit" });

// ---- The browser: the chromium on PATH.
function chromiumOnPath() {
  for (const directory of (process.env.PATH ?? "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(directory, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

const executablePath = chromiumOnPath();
const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];
if (process.getuid?.() === 0) args.push("--no-sandbox"); // Chromium will not start as root without

// What the page renders, read from the DOM after layout.
function renderedPage() {
  const sections = [...document.querySelectorAll("main section")].map((section) => ({
    heading: section.querySelector("h2").textContent,
    about: section.querySelector(".about").textContent,
    nobody: section.querySelector(".nobody")?.textContent ?? null,
    headers: [...section.querySelectorAll("thead th")].map((th) => th.textContent),
    rows: [...section.querySelectorAll("tbody tr")].map((tr) => {
      const answer = tr.querySelector("th");
      const track = answer.querySelector(".bar");
      const fill = answer.querySelector(".fill");
      const cells = tr.querySelectorAll("td");
      return {
        answer: [...answer.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE)
          .map((n) => n.textContent).join(""),
        votes: cells[0].textContent,
        percent: cells[1].textContent,
        track: track.getBoundingClientRect().width,
        fill: fill.getBoundingClientRect().width,
        barHidden: track.getAttribute("aria-hidden"),
      };
    }),
  }));
  return {
    title: document.title,
    lang: document.documentElement.lang,
    generated: document.querySelector(".generated time")?.getAttribute("datetime"),
    sections,
    elements: {
      script: document.querySelectorAll("script").length,
      img: document.querySelectorAll("img").length,
      b: document.querySelectorAll("b").length,
      withHandlers: [...document.querySelectorAll("*")]
        .filter((e) => [...e.attributes].some((a) => a.name.startsWith("on"))).length,
    },
    pageWidth: document.documentElement.scrollWidth,
    viewWidth: window.innerWidth,
  };
}

const VIEWPORTS = [
  { name: "phone", width: 390, height: 844 },
  { name: "desktop", width: 1280, height: 900 },
];

test("the page as Chromium renders it", async (t) => {
  assert.ok(executablePath, "no chromium on PATH (Debian's package chromium)");
  const browser = await chromium.launch({ executablePath, args, headless: true });
  try {
    for (const viewport of VIEWPORTS) {
      await t.test(`at ${viewport.name} width`, async () => {
        const context = await browser.newContext({
          viewport: { width: viewport.width, height: viewport.height },
        });
        const tab = await context.newPage();
        const dialogs = [];
        const requests = [];
        tab.on("dialog", async (dialog) => {
          dialogs.push(dialog.message());
          await dialog.dismiss();
        });
        tab.on("request", (request) => requests.push(request.url()));
        const url = "file://" + path.resolve(page);
        await tab.goto(url, { waitUntil: "load" });
        const shown = await tab.evaluate(renderedPage);
        await tab.screenshot({
          path: path.join(outputDirectory, `results-${viewport.name}.png`),
          fullPage: true,
        });
        await context.close();

        assert.deepEqual(dialogs, [], "a hostile text ran");
        assert.deepEqual(requests, [url], "the page loaded something besides itself");
        assert.deepEqual(shown.elements, { script: 0, img: 0, b: 0, withHandlers: 0 });
        assert.match(shown.title, /JaXL VoTe/);
        assert.equal(shown.lang, "en");
        assert.match(shown.generated ?? "", /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
        assert.ok(shown.pageWidth <= shown.viewWidth,
          `the page is ${shown.pageWidth} px wide on a ${shown.viewWidth} px screen`);

        assert.equal(shown.sections.length, LISTED.length);
        LISTED.forEach((question, q) => {
          const section = shown.sections[q];
          assert.equal(section.heading, `${q + 1}. ${unicode(question.text)}`);
          assert.ok(section.about.includes(`Created by ${unicode(question.creator ?? "Ann Lee")} on`),
            section.about);
          const total = question.votes.reduce((a, b) => a + b, 0);
          assert.ok(section.about.includes(`${total} vote`), section.about);
          assert.deepEqual(section.headers, ["Answer", "Votes", "Percent"]);
          assert.equal(section.nobody !== null, total === 0);
          assert.equal(section.rows.length, question.answers.length);
          question.answers.forEach((answer, i) => {
            const row = section.rows[i];
            const votes = question.votes[i];
            assert.equal(row.answer, unicode(answer));
            assert.equal(row.votes, String(votes));
            // The door's whole percentage: rounded down.
            const percent = total === 0 ? 0 : Math.floor((votes * 100) / total);
            assert.equal(row.percent, `${percent}%`);
            assert.equal(row.barHidden, "true");
            // The bar's width is its share of the votes, to within a pixel of rounding.
            assert.ok(row.track > 50, `a bar track of ${row.track} px`);
            const expected = total === 0 ? 0 : (row.track * votes) / total;
            assert.ok(Math.abs(row.fill - expected) <= 1,
              `${question.text} / ${answer}: bar ${row.fill} px, expected ${expected} px`);
          });
        });
      });
    }
  } finally {
    await browser.close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
