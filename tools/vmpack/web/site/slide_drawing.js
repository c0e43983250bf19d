// How the slideshow saver draws a picture, for the preview: only the
// canvas calls. Where everything goes (the fit, the fill and its pixels,
// the motion, the caption's place and shadow, which parts the caption
// shows and the date a photo was taken) comes from the core, which lays
// out the saver's own slides with the same code (src/common/slide_layout,
// src/common/backdrop, src/format/caption_parts, src/format/exif_date).

// The fill the core made (opaque RGBA of the area's size) under the picture.
export function drawFill(g, fill, width, height) {
  g.putImageData(new ImageData(fill, width, height), 0, 0);
}

// The caption's text from the core's parts ({name, date, separator}): the
// date written as the page's locale writes a long date, as the saver
// writes it in the user's.
export function captionText({name, date, separator}) {
  const when = date ? new Date(date.year, date.month - 1, date.day, date.hour, date.minute, date.second)
    .toLocaleDateString(undefined, {weekday: 'long', year: 'numeric', month: 'long', day: 'numeric'}) : '';
  return [name, when].filter((part) => part).join(separator);
}

// The picture in the box the core gives for this moment, clipped to the area.
export function drawPicture(g, area, picture, box) {
  g.save();
  g.beginPath();
  g.rect(area.left, area.top, area.width, area.height);
  g.clip();
  g.imageSmoothingQuality = 'high';
  g.drawImage(picture, box.left, box.top, box.width, box.height);
  g.restore();
}

// The caption in its place ({height, shadowSteps, right, bottom}), light
// over a dark shadow drawn at each of the shadow's steps.
export function drawCaption(g, area, place, text) {
  if (!text || !place) return;
  g.save();
  g.beginPath();
  g.rect(area.left, area.top, area.width, area.height);
  g.clip();
  g.font = `600 ${place.height}px Arial, "Liberation Sans", sans-serif`;
  g.textAlign = 'right';
  g.textBaseline = 'alphabetic';
  // The bottom of the letters' box rests on the place's bottom, as the
  // saver's text does: the baseline is the font's descent above it.
  const baseline = place.bottom - Math.round(g.measureText(text).fontBoundingBoxDescent || place.height * 0.21);
  g.fillStyle = 'rgb(16, 16, 16)';
  for (const dy of place.shadowSteps) {
    for (const dx of place.shadowSteps) g.fillText(text, place.right + dx, baseline + dy);
  }
  g.fillStyle = 'rgb(245, 245, 245)';
  g.fillText(text, place.right, baseline);
  g.restore();
}
