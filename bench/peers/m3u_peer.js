// Parses each playlist file given on the command line with the npm package
// iptv-playlist-parser and prints time and entry count (median of 3 runs).
const fs = require('fs');
const parser = require('iptv-playlist-parser');
for (const file of process.argv.slice(2)) {
  const text = fs.readFileSync(file, 'utf8');
  const times = [];
  let items = 0;
  for (let r = 0; r < 3; r++) {
    const t0 = process.hrtime.bigint();
    const result = parser.parse(text);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    items = result.items.length;
  }
  times.sort((a, b) => a - b);
  const rss = process.memoryUsage().rss;
  console.log(`peer iptv-playlist-parser ${file}: ${items} entries, ${times[1].toFixed(1)} ms, ` +
              `${(items / times[1] * 1000).toFixed(0)} entries/s, rss ${(rss / 1e6).toFixed(0)} MB`);
}
