// Thumbnails off the page's thread: each picture is decoded straight to
// thumbnail size (turned as its Exif orientation says), fitted on black
// as the saver shows it, and handed back as a small JPEG in a data:
// address. The page shows it in an <img>, so neither a large photo nor
// thousands of small ones hold up the page, and a long list keeps a few
// kilobytes per picture rather than a canvas each. The address is made
// here and holds the bytes themselves: a blob: address would wait on the
// browser's own process, which is busy while files are added, and one
// made in a worker is refused by a page opened from disk (each has an
// opaque origin of its own there).
//
// In: {id, file, width, height}. Out: {id, url}, or {id} when the browser
// cannot decode the file (the page shows a placeholder).
const dataAddress = new FileReaderSync();
self.onmessage = async (event) => {
  const {id, file, width, height} = event.data;
  try {
    const bitmap = await createImageBitmap(file, {resizeHeight: height, resizeQuality: 'medium',
      imageOrientation: 'from-image'});
    const canvas = new OffscreenCanvas(width, height);
    const g = canvas.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, width, height);
    const scale = Math.min(width / bitmap.width, height / bitmap.height);
    const w = bitmap.width * scale;
    const h = bitmap.height * scale;
    g.drawImage(bitmap, (width - w) / 2, (height - h) / 2, w, h);
    bitmap.close();
    self.postMessage({id, url: dataAddress.readAsDataURL(await canvas.convertToBlob({type: 'image/jpeg', quality: 0.9}))});
  } catch {
    self.postMessage({id});
  }
};
