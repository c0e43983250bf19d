// How the slideshow saver draws a picture, for the preview: the fill
// behind a picture whose shape is not the screen's, the caption in a
// corner, the gentle motion. The same numbers as the saver's own
// (src/common/backdrop.cpp, src/common/screen_layout.cpp, the caption's
// font and shadow), so the author sees what the user will see.

export const BACKDROP_LONG_SIDE = 32;
const BACKDROP_PASSES = 3;
const BACKDROP_LIGHT = 110;
export const MOTION_MAX_ZOOM_PERMILLE = 80;
export const MOTION_FULL = 1000;
export const MAX_TITLE = 48;

// Whether a picture is drawn over a fill: its shape 3% or more from the area's.
export function needsFill(width, height, areaWidth, areaHeight) {
  if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return false;
  const picture = width * areaHeight;
  const screen = areaWidth * height;
  return picture * 100 > screen * 103 || screen * 100 > picture * 103;
}

function boxBlur(cells, width, height, rows) {
  const input = cells.slice();
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const x0 = rows ? Math.max(0, x - 1) : x;
      const x1 = rows ? Math.min(width - 1, x + 1) : x;
      const y0 = rows ? y : Math.max(0, y - 1);
      const y1 = rows ? y : Math.min(height - 1, y + 1);
      for (let c = 0; c < 3; c++) {
        const sum = input[(y0 * width + x0) * 3 + c] + input[(y * width + x) * 3 + c] + input[(y1 * width + x1) * 3 + c];
        cells[(y * width + x) * 3 + c] = Math.floor((sum + 1) / 3);
      }
    }
  }
}

// The fill from a picture's pixels (ImageData of the picture at the size it
// is shown): its middle in the area's shape, averaged into a small grid,
// blurred and darkened. Returns {width, height, cells: [r, g, b, ...]}.
export function makeBackdrop(image, areaWidth, areaHeight) {
  const {width, height, data} = image;
  let gw;
  let gh;
  if (areaWidth >= areaHeight) {
    gw = BACKDROP_LONG_SIDE;
    gh = Math.max(1, Math.floor((BACKDROP_LONG_SIDE * areaHeight + Math.floor(areaWidth / 2)) / areaWidth));
  } else {
    gh = BACKDROP_LONG_SIDE;
    gw = Math.max(1, Math.floor((BACKDROP_LONG_SIDE * areaWidth + Math.floor(areaHeight / 2)) / areaHeight));
  }
  let cropWidth = width;
  let cropHeight = height;
  if (width * areaHeight > height * areaWidth) cropWidth = Math.max(1, Math.floor(height * areaWidth / areaHeight));
  else cropHeight = Math.max(1, Math.floor(width * areaHeight / areaWidth));
  const left = Math.floor((width - cropWidth) / 2);
  const top = Math.floor((height - cropHeight) / 2);
  const cells = new Array(gw * gh * 3).fill(0);
  for (let gy = 0; gy < gh; gy++) {
    const y0 = top + Math.floor(cropHeight * gy / gh);
    const y1 = Math.max(top + Math.floor(cropHeight * (gy + 1) / gh), y0 + 1);
    for (let gx = 0; gx < gw; gx++) {
      const x0 = left + Math.floor(cropWidth * gx / gw);
      const x1 = Math.max(left + Math.floor(cropWidth * (gx + 1) / gw), x0 + 1);
      const sum = [0, 0, 0];
      for (let y = y0; y < y1; y++) {
        for (let x = x0; x < x1; x++) {
          const i = (y * width + x) * 4;
          sum[0] += data[i];
          sum[1] += data[i + 1];
          sum[2] += data[i + 2];
        }
      }
      const n = (y1 - y0) * (x1 - x0);
      for (let c = 0; c < 3; c++) cells[(gy * gw + gx) * 3 + c] = Math.floor((sum[c] + Math.floor(n / 2)) / n);
    }
  }
  for (let pass = 0; pass < BACKDROP_PASSES; pass++) {
    boxBlur(cells, gw, gh, true);
    boxBlur(cells, gw, gh, false);
  }
  for (let i = 0; i < cells.length; i++) cells[i] = (cells[i] * BACKDROP_LIGHT + 128) >> 8;
  return {width: gw, height: gh, cells};
}

// The small fill stretched smoothly (bilinear, cell centres on pixel
// centres) into an ImageData of width x height.
export function stretchSmooth(small, out) {
  const {width, height, data} = out;
  const position = (i, from, to) => {
    const p = Math.floor(((2 * i + 1) * from * 65536) / (2 * to)) - 32768;
    return Math.max(0, Math.min(p, (from - 1) * 65536));
  };
  const xs = new Int32Array(width);
  const fx = new Int32Array(width);
  for (let x = 0; x < width; x++) {
    const p = position(x, small.width, width);
    xs[x] = Math.floor(p / 65536);
    fx[x] = (p % 65536) >> 8;
  }
  const c = small.cells;
  for (let y = 0; y < height; y++) {
    const p = position(y, small.height, height);
    const y0 = Math.floor(p / 65536);
    const y1 = Math.min(small.height - 1, y0 + 1);
    const fy = (p % 65536) >> 8;
    for (let x = 0; x < width; x++) {
      const x0 = xs[x];
      const x1 = Math.min(small.width - 1, x0 + 1);
      const f = fx[x];
      const o = (y * width + x) * 4;
      for (let k = 0; k < 3; k++) {
        const topValue = c[(y0 * small.width + x0) * 3 + k] * (256 - f) + c[(y0 * small.width + x1) * 3 + k] * f;
        const bottomValue = c[(y1 * small.width + x0) * 3 + k] * (256 - f) + c[(y1 * small.width + x1) * 3 + k] * f;
        data[o + k] = (topValue * (256 - fy) + bottomValue * fy + 32768) >> 16;
      }
      data[o + 3] = 255;
    }
  }
}

// Where the fitted box is drawn at progress (0..1000) of the picture's
// time: at most 8% larger, moved along its long side only.
export function motionBox(fitted, progress, forward) {
  const p = Math.max(0, Math.min(MOTION_FULL, Math.floor(progress)));
  const zoom = MOTION_MAX_ZOOM_PERMILLE * p;
  const w = fitted.width + Math.trunc(fitted.width * zoom / 1000000);
  const h = fitted.height + Math.trunc(fitted.height * zoom / 1000000);
  let left = fitted.left - Math.trunc((w - fitted.width) / 2);
  let top = fitted.top - Math.trunc((h - fitted.height) / 2);
  const along = forward ? p : MOTION_FULL - p;
  if (fitted.width >= fitted.height) left += Math.trunc((w - fitted.width) * (2 * along - MOTION_FULL) / (2 * MOTION_FULL));
  else top += Math.trunc((h - fitted.height) * (2 * along - MOTION_FULL) / (2 * MOTION_FULL));
  return {left, top, width: w, height: h};
}

export function captionHeight(screenHeight) { return Math.max(12, Math.floor(screenHeight / 28)); }
export function captionShadow(screenHeight) { return Math.max(1, Math.floor(screenHeight / 400)); }

// The name a caption shows for a file: without folder or extension, at
// most 48 characters.
export function captionTitle(path) {
  let name = path.split(/[\\/]/).pop();
  const dot = name.lastIndexOf('.');
  if (dot > 0) name = name.slice(0, dot);
  name = name.replace(/[\x00-\x1f\x7f]/g, ' ').replace(/^[ \t]+|[ \t]+$/g, '');
  if (name.length > MAX_TITLE) name = name.slice(0, MAX_TITLE - 3).replace(/[ \t]+$/, '') + '...';
  return name;
}

// The date a JPEG records as taken (Exif DateTimeOriginal), as a Date, or
// null. bytes: the file's first bytes (a Uint8Array); its segments are
// walked to the Exif one, as the saver walks them.
export function exifDateTaken(bytes) {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  let at = 2;
  for (let markers = 0; markers < 1024 && at + 4 <= bytes.length; markers++) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    if (marker === 0xff) { at++; continue; }
    if (marker === 0xda || marker === 0xd9 || (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker))) {
      return null;
    }
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (length < 2) return null;
    const payload = bytes.subarray(at + 4, Math.min(bytes.length, at + 2 + length));
    if (marker === 0xe1 && payload.length >= 14 && String.fromCharCode(...payload.subarray(0, 6)) === 'Exif\0\0') {
      return exifSegmentDate(payload.subarray(6));
    }
    at += 2 + length;
  }
  return null;
}

function exifSegmentDate(tiff) {
  const big = tiff[0] === 0x4d && tiff[1] === 0x4d;
  if (!big && !(tiff[0] === 0x49 && tiff[1] === 0x49)) return null;
  const r16 = (o) => (big ? (tiff[o] << 8) | tiff[o + 1] : tiff[o] | (tiff[o + 1] << 8));
  const r32 = (o) => (big ? r16(o) * 65536 + r16(o + 2) : r16(o) + r16(o + 2) * 65536);
  if (r16(2) !== 42) return null;
  const find = (offset, tag) => {
    if (offset < 8 || offset + 2 > tiff.length) return -1;
    const entries = r16(offset);
    for (let i = 0, e = offset + 2; i < entries; i++, e += 12) {
      if (e + 12 > tiff.length) return -1;
      if (r16(e) === tag) return e;
    }
    return -1;
  };
  const pointer = find(r32(4), 0x8769);
  if (pointer < 0 || r16(pointer + 2) !== 4 || r32(pointer + 4) !== 1) return null;
  const entry = find(r32(pointer + 8), 0x9003);
  if (entry < 0 || r16(entry + 2) !== 2 || r32(entry + 4) < 19) return null;
  const offset = r32(entry + 8);
  if (offset + 19 > tiff.length) return null;
  const text = String.fromCharCode(...tiff.subarray(offset, offset + 19));
  const m = /^(\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(text);
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1).map(Number);
  const days = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
  if (year < 1601 || month < 1 || month > 12 || day < 1 || day > days[month - 1] || hour > 23 || minute > 59 || second > 59) {
    return null;
  }
  return new Date(year, month - 1, day, hour, minute, second);
}

// The caption for the setting ('none', 'date', 'name', 'both').
export function captionText(caption, title, taken) {
  const date = (caption === 'date' || caption === 'both') && taken
    ? taken.toLocaleDateString(undefined, {weekday: 'long', year: 'numeric', month: 'long', day: 'numeric'}) : '';
  const name = caption === 'name' || caption === 'both' ? title : '';
  if (!date || !name) return date || name;
  return `${name}  \u00b7  ${date}`;
}

// The caption in the area's bottom-right corner, light over a dark shadow.
export function drawCaption(g, area, text) {
  if (!text) return;
  const height = captionHeight(area.height);
  const shadow = captionShadow(area.height);
  const margin = height;
  g.save();
  g.beginPath();
  g.rect(area.left, area.top, area.width, area.height);
  g.clip();
  g.font = `600 ${height}px Arial, "Liberation Sans", sans-serif`;
  g.textAlign = 'right';
  g.textBaseline = 'alphabetic';
  const metrics = g.measureText(text);
  const right = area.left + area.width - margin;
  // The bottom of the letters' box rests a margin above the area's bottom.
  const baseline = area.top + area.height - margin - Math.round(metrics.fontBoundingBoxDescent || height * 0.21);
  g.fillStyle = 'rgb(16, 16, 16)';
  for (let dy = -shadow; dy <= 2 * shadow; dy += shadow) {
    for (let dx = -shadow; dx <= 2 * shadow; dx += shadow) g.fillText(text, right + dx, baseline + dy);
  }
  g.fillStyle = 'rgb(245, 245, 245)';
  g.fillText(text, right, baseline);
  g.restore();
}
