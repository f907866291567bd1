#!/usr/bin/env node
// One batch round with sharp in this one process:
//
//   node sharp_batch.js jpeg|png LIST OUTDIR FAST_SHRINK(true|false)
//
// LIST holds "path<TAB>width<TAB>height" lines. Every file is queued at once; libuv's thread
// pool (UV_THREADPOOL_SIZE) decides how many run together, and sharp's own per-image thread
// count stays at its default. Prints the seconds from the first queued file to the last
// written one.
'use strict';
const fs = require('fs');
const path = require('path');
const sharp = require('sharp');

const [mode, listFile, outDir, fastArg] = process.argv.slice(2);
if (!['jpeg', 'png'].includes(mode) || !listFile || !outDir) {
  console.error('usage: sharp_batch.js jpeg|png LIST OUTDIR true|false');
  process.exit(2);
}
const fastShrinkOnLoad = fastArg !== 'false';
sharp.cache(false);
if (process.env.KIV_BENCH_SHARP_CONCURRENCY) {
  sharp.concurrency(Number(process.env.KIV_BENCH_SHARP_CONCURRENCY));
}

const jobs = fs.readFileSync(listFile, 'utf8').split('\n').filter(Boolean).map((line) => {
  const [file, w, h] = line.split('\t');
  return { file, width: Number(w), height: Number(h) };
});

function one(job) {
  const base = path.basename(job.file).replace(/\.[^.]+$/, '');
  if (mode === 'jpeg') {
    return sharp(job.file)
      .resize({ width: 1920, height: 1920, fit: 'inside', withoutEnlargement: true,
                kernel: 'lanczos3', fastShrinkOnLoad })
      .jpeg({ quality: 85, chromaSubsampling: '4:4:4', optimiseCoding: false,
              progressive: false, mozjpeg: false })
      .toFile(path.join(outDir, base + '.jpg'));
  }
  return sharp(job.file)
    .resize({ width: Math.round(job.width / 2), height: Math.round(job.height / 2), fit: 'fill',
              kernel: 'lanczos3', fastShrinkOnLoad })
    .png({ compressionLevel: 6, adaptiveFiltering: true })
    .toFile(path.join(outDir, base + '.png'));
}

(async () => {
  const start = process.hrtime.bigint();
  await Promise.all(jobs.map(one));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(seconds.toFixed(4));
})().catch((err) => {
  console.error(`sharp_batch.js: ${err.message}`);
  process.exit(1);
});
