// The page's script: the browser decodes the pictures and the files, the program's computations (compiled
// in above as createKorandel) make the pictures, the image, the reports and the television's view.
'use strict';

(async () => {
  const korandel = await createKorandel();
  const call = (name, returns, types, args) => korandel.ccall(name, returns, types, args);
  const text = (name, types = [], args = []) => korandel.UTF8ToString(call(name, 'number', types, args));
  const bytes = (pointer, length) => korandel.HEAPU8.subarray(pointer, pointer + length);
  // Hands `data` to the program as its input buffer (whose making may grow the memory: HEAPU8 is taken after).
  const input = (data) => {
    const pointer = call('korandel_input', 'number', ['number'], [data.length]);
    korandel.HEAPU8.set(data, pointer);
  };

  const choices = JSON.parse(text('korandel_choices'));
  const $ = (id) => document.getElementById(id);
  const fitOptions = { shape: $('shape'), dither: $('dither'), squarePixels: $('square-pixels') };
  const tv = $('tv');
  tv.width = choices.viewWidth;
  tv.height = choices.viewHeight;

  const option = (value, label) => Object.assign(document.createElement('option'), { value, textContent: label });
  for (const shape of choices.shapes) {
    fitOptions.shape.append(option(shape.value, shape.description + (shape.name ? ` (${shape.name})` : '')));
  }
  for (const dither of choices.dithers) {
    fitOptions.dither.append(option(dither.value, `${dither.name} : ${dither.description}`));
  }

  // Where each picture comes from: a pattern's name, or a file's name with its decoded pixels; and what went
  // wrong with the last file given, if anything.
  const slots = [0, 1].map((index) => {
    const fieldset = $('slot-template').content.firstElementChild.cloneNode(true);
    const number = index + 1;
    fieldset.querySelector('legend').textContent = `Image ${number}`;
    const slot = {
      index, fieldset, pattern: choices.patterns[Math.min(index, choices.patterns.length - 1)].name,
      file: null, pixels: null, problem: '', taken: false,
      select: fieldset.querySelector('.pattern'), fileInput: fieldset.querySelector('.file'),
      source: fieldset.querySelector('.source'), problemText: fieldset.querySelector('.problem'),
      canvas: fieldset.querySelector('.carried'), caption: fieldset.querySelector('.caption'),
      captionRow: fieldset.querySelector('.caption-row'),
    };
    slot.caption.id = `caption-${number}`;
    fieldset.querySelector('.caption-label').htmlFor = slot.caption.id;
    slot.select.id = `pattern-${number}`;
    fieldset.querySelector('.pattern-label').htmlFor = slot.select.id;
    slot.fileInput.id = `file-${number}`;
    fieldset.querySelector('.file-label').htmlFor = slot.fileInput.id;
    slot.canvas.width = choices.pictureWidth;
    slot.canvas.height = choices.pictureHeight;
    slot.canvas.setAttribute('aria-label', `Image ${number} en huit couleurs, telle que l'EPROM la porte`);
    slot.select.append(option('', '(un fichier)'));
    for (const pattern of choices.patterns) {
      slot.select.append(option(pattern.name, `${pattern.name} : ${pattern.description}`));
    }
    slot.select.value = slot.pattern;
    $('slots').append(fieldset);
    return slot;
  });

  // Decodes a picture file (turned as its EXIF orientation says): its pixels in red, green, blue and alpha, or a
  // thrown French reason. The components are taken as the file stores them, as the program takes them: no colour
  // profile, gamma or chromaticities applied (ImageMagick, for one, writes the last two into every PNG).
  async function decodePicture(file) {
    if (file.size > choices.longestSourceFile) {
      throw new Error(`${file.size} octets : fichier trop grand (plus de ${choices.longestSourceFile} octets)`);
    }
    let bitmap;
    try {
      bitmap = await createImageBitmap(file, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    } catch {
      throw new Error('image illisible (format inconnu ou fichier abîmé)');
    }
    const { width, height } = bitmap;
    if (width * height > choices.largestSourcePixels) {
      bitmap.close();
      throw new Error(`${width} × ${height} pixels : plus de ${choices.largestSourcePixels / 1e6} millions de pixels`);
    }
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    return context.getImageData(0, 0, width, height);
  }

  // Gives the program slot's picture, or shows the slot's problem when it has none to give.
  function takePicture(slot) {
    let reason;
    if (slot.pixels) {
      const { width, height, data } = slot.pixels;
      input(data);
      reason = text('korandel_take_pixels', Array(6).fill('number'), [slot.index, width, height,
        Number(fitOptions.shape.value), Number(fitOptions.dither.value), fitOptions.squarePixels.checked ? 1 : 0]);
    } else if (slot.file) {
      slot.captionRow.hidden = true;
      reason = slot.problem;
    } else {
      const takesCaption = choices.patterns.find((pattern) => pattern.name === slot.pattern).takesCaption;
      slot.captionRow.hidden = !takesCaption;
      reason = text('korandel_take_pattern', ['number', 'string', 'string'],
        [slot.index, slot.pattern, takesCaption ? slot.caption.value : '']);
    }
    slot.problemText.textContent = reason ? `${slot.file ? slot.file + ' : ' : ''}${reason}` : '';
    slot.taken = !reason;
    // A refused picture shows black, not the one before it.
    if (!slot.taken) call('korandel_clear_picture', null, ['number'], [slot.index]);
  }

  function describe(slot) {
    if (!slot.file) return `la mire ${slot.pattern}`;
    if (!slot.pixels) return slot.file;
    const { width, height } = slot.pixels;
    const asIs = width === choices.pictureWidth && height === choices.pictureHeight;
    return `${slot.file} : ${width} × ${height} pixels, ${asIs ? 'prise telle quelle' : 'ajustée'}`;
  }

  let readback = null;  // the read-back file's name, once taken
  let updates = 0;  // how many times the pictures were made, for whoever waits on the page

  // Shows an RGB picture of `width` x `height` on a canvas.
  function paint(canvas, rgb, width, height) {
    const image = new ImageData(width, height);
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      image.data[j] = rgb[i];
      image.data[j + 1] = rgb[i + 1];
      image.data[j + 2] = rgb[i + 2];
      image.data[j + 3] = 255;
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
  }

  function drawView() {
    const ofReadback = document.querySelector('input[name=tv-source]:checked').value === '1' && readback ? 1 : 0;
    const picture = Number(document.querySelector('input[name=tv-picture]:checked').value);
    const view = call('korandel_tv_view', 'number', ['number', 'number', 'number'],
      [ofReadback, picture, $('safe-areas').checked ? 1 : 0]);
    paint(tv, bytes(view, tv.width * tv.height * 3), tv.width, tv.height);
  }

  // Makes both pictures and their image again, and shows them.
  function update() {
    for (const slot of slots) {
      slot.source.textContent = describe(slot);
      takePicture(slot);
    }
    call('korandel_build', 'number', [], []);
    for (const slot of slots) {
      const size = choices.pictureWidth * choices.pictureHeight * 3;
      paint(slot.canvas, bytes(call('korandel_carried_picture', 'number', ['number'], [slot.index]), size),
        choices.pictureWidth, choices.pictureHeight);
    }
    drawView();
    document.body.dataset.updates = String(++updates);
  }

  async function takeFile(slot, file) {
    slot.file = file.name;
    slot.pixels = null;
    slot.problem = '';
    slot.select.value = '';
    slot.source.textContent = `${file.name} : lecture...`;
    try {
      slot.pixels = await decodePicture(file);
    } catch (error) {
      slot.problem = error.message;
    }
    update();
  }

  for (const slot of slots) {
    slot.select.addEventListener('change', () => {
      if (!slot.select.value) return;
      Object.assign(slot, { pattern: slot.select.value, file: null, pixels: null, problem: '' });
      slot.fileInput.value = '';
      update();
    });
    slot.caption.addEventListener('input', update);
    slot.fileInput.addEventListener('change', () => {
      if (slot.fileInput.files.length) takeFile(slot, slot.fileInput.files[0]);
    });
    slot.fieldset.addEventListener('dragover', (event) => {
      event.preventDefault();
      slot.fieldset.classList.add('dragging');
    });
    slot.fieldset.addEventListener('dragleave', () => slot.fieldset.classList.remove('dragging'));
    slot.fieldset.addEventListener('drop', (event) => {
      event.preventDefault();
      slot.fieldset.classList.remove('dragging');
      if (event.dataTransfer.files.length) takeFile(slot, event.dataTransfer.files[0]);
    });
  }
  for (const element of Object.values(fitOptions)) element.addEventListener('change', update);
  for (const element of document.querySelectorAll('input[name=tv-source], input[name=tv-picture], #safe-areas')) {
    element.addEventListener('change', drawView);
  }

  $('build').addEventListener('click', () => {
    const name = $('image-name').value.trim();
    $('checksums').textContent = '';
    if (!slots.every((slot) => slot.taken)) {
      $('build-problem').textContent = 'Une image manque : rien n\'est téléchargé.';
      return;
    }
    if (!name || /[\\/]/.test(name)) {
      $('build-problem').textContent = 'Donnez un nom de fichier (sans / ni \\).';
      $('image-name').focus();
      return;
    }
    $('build-problem').textContent = '';
    const image = bytes(call('korandel_build', 'number', [], []), choices.imageBytes).slice();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([image], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    $('checksums').textContent = name + text('korandel_checksums');
  });

  $('readback').addEventListener('change', async () => {
    const file = $('readback').files[0];
    readback = null;
    $('report').textContent = '';
    $('tv-readback').disabled = true;
    if (!file) return;
    // A file of another length is refused before any of it is read.
    input(file.size === choices.imageBytes ? new Uint8Array(await file.arrayBuffer()) : new Uint8Array(0));
    const reason = text('korandel_take_readback', ['number'], [file.size]);
    $('readback-problem').textContent = reason ? `${file.name} : ${reason}` : '';
    if (reason) {
      document.querySelector('input[name=tv-source][value="0"]').checked = true;
    } else {
      readback = file.name;
      $('tv-readback').disabled = false;
      $('tv-readback').checked = true;
    }
    drawView();
  });

  function report(entry) {
    if (!readback) {
      $('readback-problem').textContent = 'Choisissez d\'abord le fichier lu dans la puce.';
      $('readback').focus();
      return;
    }
    if (entry === 'korandel_verify' && !slots.every((slot) => slot.taken)) {
      $('readback-problem').textContent = 'Une image manque : rien n\'est comparé.';
      return;
    }
    $('readback-problem').textContent = '';
    $('report').textContent = text(entry, ['string'], [readback]);
  }
  $('verify').addEventListener('click', () => report('korandel_verify'));
  $('decode').addEventListener('click', () => report('korandel_decode'));

  update();
  document.body.dataset.ready = 'true';
  performance.mark('korandel-ready');
})();
