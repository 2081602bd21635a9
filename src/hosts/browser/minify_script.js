// Shortens the local names of a script and folds its expressions, in place: the names a page
// or emscripten's runtime reaches from outside (the top level, every property) stay as they are.
//   node minify_script.js FILE
'use strict';
const fs = require('fs');
const terser = require('terser');

const file = process.argv[2];
const options = {mangle: true, compress: true, toplevel: false, output: {comments: false}};
terser.minify(fs.readFileSync(file, 'utf8'), options).then(
    (result) => {
      fs.writeFileSync(file + '.min', result.code);
      fs.renameSync(file + '.min', file);
    },
    (error) => {
      console.error(file + ': ' + error.message);
      process.exitCode = 1;
    });
